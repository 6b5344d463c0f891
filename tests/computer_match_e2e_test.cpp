// The computer against itself, end to end: the real program headless, both sides set to
// computer players by the configuration file (and kept by Enter on "NEW GAME" and "PLAY"),
// plays a whole match to the statistics screen within a bound of machine time, with the
// multi-ball and the happy men holding a paddle on the way; then Y starts the next match at
// once and N goes to the menus, and from them into the next match. Two easy players hardly ever score: that pair only shows that a long run
// goes on. The screenshots stay in the test's scratch folder (build/tests/tmp/ai-*) when
// it fails, or with VUMO_TEST_KEEP=1: multiball.png, men.png and stats.png of each case.
// Depends on: the game (VUMO_BINARY) and its data folder (VUMO_DATA_DIR), tests/program_run.h
// (the runs, the screenshots, the palette file's colours). Owns: no globals.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/program_run.h"

namespace fs = std::filesystem;

namespace {

using vumo_test::Picture;
using vumo_test::ReadPng;
using vumo_test::Result;
using vumo_test::Rgb;

constexpr int kBoundMs = 900000;  // a match of the cases below ends within 15 minutes
constexpr int kShotEveryMs = 1000;

// The configuration record: both players computers at the given levels, the Sound Blaster
// at 220H.
std::string Config(int level1, int level2) {
  std::string cfg(20, '\0');
  cfg[0] = cfg[1] = 1;
  cfg[4] = static_cast<char>(level1);
  cfg[8] = static_cast<char>(level2);
  cfg[12] = 0x20;
  cfg[13] = 0x02;
  cfg[16] = 2;
  return cfg;
}

int Count(const Picture& p, int x0, int y0, int x1, int y1, const std::vector<Rgb>& colours) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      for (const Rgb& c : colours) n += p.at(x, y) == c;
  return n;
}

// The statistics screen's white, player one's light blue and player two's green.
const Rgb kWhite = {255, 255, 255}, kBlue = {154, 202, 255}, kGreen = {0, 255, 0};

// The statistics screen: its white labels and the question in the winner's blue or green.
bool Statistics(const Picture& p) {
  return Count(p, 140, 40, 180, 44, {kWhite}) > 20 && Count(p, 100, 182, 220, 186, {kBlue, kGreen}) > 20;
}

std::vector<Rgb> PlayerColours() {
  std::vector<Rgb> v;
  for (int i = 240; i < 248; ++i) v.push_back(vumo_test::PaletteColour(i));
  return v;
}

// The main menu: "NEW GAME" highlighted (colour 55), "EXIT" in the other lines' 60, on black.
bool MainMenu(const Picture& p) {
  return Count(p, 141, 160, 172, 164, {vumo_test::PaletteColour(55)}) > 20 && Count(p, 151, 184, 166, 188, {vumo_test::PaletteColour(60)}) > 10 &&
         p.at(0, 100) == vumo_test::PaletteColour(0);
}

// The multi-ball in play: the ball box shut, and at least three balls' worth of the players'
// colours between the paddles (12 pixels a ball).
bool MultiBall(const Picture& p) {
  return Count(p, 103, 23, 211, 187, {vumo_test::PaletteColour(88)}) > 40 && Count(p, 60, 23, 258, 187, PlayerColours()) >= 36;
}

// The happy men at a paddle: both men's bodies (7 pixels each) in its columns; 0 none, 1
// player one's, 2 player two's.
int MenAt(const Picture& p) {
  const std::vector<Rgb> body = {vumo_test::PaletteColour(109)};
  if (Count(p, 40, 0, 60, 199, body) >= 14) return 1;
  if (Count(p, 258, 0, 280, 199, body) >= 14) return 2;
  return 0;
}

// The top row of a paddle in its columns, pulled back or not: a run of 15 rows in the
// player's colours; -1 for none.
int PaddleTop(const Picture& p, int player) {
  std::vector<Rgb> colours;
  for (int i = 0; i < 4; ++i) colours.push_back(vumo_test::PaletteColour(240 + 4 * player + i));
  const int from = player == 0 ? 45 : 262, to = player == 0 ? 54 : 271;
  for (int x = from; x <= to; ++x) {
    int run = 0;
    for (int y = 23; y <= 187; ++y) {
      run = Count(p, x, y, x, y, colours) ? run + 1 : 0;
      if (run == 15) return y - 14;
    }
  }
  return -1;
}

// The first picture of a match: the field of 178 bricks (two lie under the black hole) and
// both health bars full.
bool NewMatch(const Picture& p) {
  int bricks = 0;
  std::vector<Rgb> looks;
  for (int i = 16; i < 40; ++i) looks.push_back(vumo_test::PaletteColour(i));
  for (int col = 0; col < 12; ++col)
    for (int row = 0; row < 15; ++row) bricks += Count(p, 106 + 9 * col, 28 + 11 * row, 106 + 9 * col, 28 + 11 * row, looks) > 0;
  return bricks == 178 && p.at(2, 194) == vumo_test::PaletteColour(240) && p.at(172, 194) == vumo_test::PaletteColour(244);
}

int Brightness(const Picture& p) {
  long sum = 0;
  for (uint8_t v : p.rgb) sum += v;
  return static_cast<int>(sum / static_cast<long>(p.rgb.size()));
}

std::string ShotName(int ms) { return "s" + std::to_string(ms) + ".png"; }

struct MatchCase {
  const char* name;
  int level1, level2;
  const char* biosTicks;
};
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class ComputerMatch : public ::testing::TestWithParam<MatchCase> {
 protected:
  Result Play(const fs::path& dir, const std::string& script) {
    const MatchCase& c = GetParam();
    vumo_test::WriteFile(dir / "vumo!.cfg", Config(c.level1, c.level2));
    return vumo_test::RunScript(VUMO_BINARY, dir, vumo_test::ThroughTheMenus(script),
                                {{"VUMO_BIOS_TICKS", c.biosTicks}});
  }
};

TEST_P(ComputerMatch, PlaysToTheStatisticsThenYPlaysAgainAndNGoesToTheMenus) {
  const MatchCase& c = GetParam();
  const fs::path dir = vumo_test::Scratch("ai-", c.name);
  std::string script;
  for (int t = kShotEveryMs; t <= kBoundMs; t += kShotEveryMs) script += std::to_string(t) + " shot " + ShotName(t) + "\n";
  script += std::to_string(kBoundMs + 100) + " end\n";
  Result r = Play(dir, script);
  ASSERT_EQ(r.status, 0) << r.err;

  int stats = -1, multiBall = -1, held = -1;
  Picture before;  // the last picture before, to see the held paddle stay put
  for (int t = kShotEveryMs; t <= kBoundMs; t += kShotEveryMs) {
    Picture p = ReadPng(dir / ShotName(t));
    ASSERT_TRUE(p.ok) << t;
    if (stats >= 0) {
      ASSERT_TRUE(Statistics(p)) << "the question waits: " << t;
      fs::remove(dir / ShotName(t));
      continue;
    }
    if (Statistics(p)) {
      stats = t;
      fs::copy_file(dir / ShotName(t), dir / "stats.png", fs::copy_options::overwrite_existing);
      continue;
    }
    if (multiBall < 0 && MultiBall(p)) {
      multiBall = t;
      fs::copy_file(dir / ShotName(t), dir / "multiball.png", fs::copy_options::overwrite_existing);
    }
    // Men at the same paddle a second apart: it has not moved up or down meanwhile.
    const int side = MenAt(p);
    if (held < 0 && side != 0 && before.ok && MenAt(before) == side) {
      EXPECT_EQ(PaddleTop(p, side - 1), PaddleTop(before, side - 1)) << t;
      EXPECT_GE(PaddleTop(p, side - 1), 0) << t;
      held = t;
      fs::copy_file(dir / ShotName(t), dir / "men.png", fs::copy_options::overwrite_existing);
    }
    before = p;
  }
  ASSERT_GT(stats, 0) << "no end within " << kBoundMs / 1000 << " s of machine time";
  EXPECT_GT(multiBall, 0) << "no multi-ball seen";
  EXPECT_GT(held, 0) << "no happy men seen holding a paddle";
  EXPECT_LT(multiBall, stats);
  EXPECT_LT(held, stats);
  for (int t = kShotEveryMs; t < stats; t += kShotEveryMs) fs::remove(dir / ShotName(t));

  // Y: the next match at once, its first frame shown straight after the answer.
  const int answer = stats + 500;
  r = Play(dir, std::to_string(answer) + " tap Y\n" + std::to_string(answer + 40) + " shot y1.png\n" +
                    std::to_string(answer + 300) + " shot y2.png\n" + std::to_string(answer + 400) + " end\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(NewMatch(ReadPng(dir / "y1.png")));
  EXPECT_TRUE(NewMatch(ReadPng(dir / "y2.png")));

  // N: the screen fades to black, the menus come, and Enter on "NEW GAME" and on "PLAY"
  // (the sides as the file set them) starts the next match.
  auto at = [&](int ms, const std::string& what) { return std::to_string(answer + ms) + " " + what + "\n"; };
  r = Play(dir, at(0, "tap N") + at(40, "shot n1.png") + at(1000, "shot n2.png") + at(1100, "tap ENTER 20") +
                    at(1200, "tap ENTER 20") + at(1700, "shot n3.png") + at(1800, "end"));
  ASSERT_EQ(r.status, 0) << r.err;
  const Picture n1 = ReadPng(dir / "n1.png"), n2 = ReadPng(dir / "n2.png"), n3 = ReadPng(dir / "n3.png");
  ASSERT_TRUE(n1.ok && n2.ok && n3.ok);
  const Picture shown = ReadPng(dir / "stats.png");
  EXPECT_LT(Brightness(n1), Brightness(shown));
  EXPECT_FALSE(NewMatch(n1));
  EXPECT_TRUE(MainMenu(n2));
  EXPECT_TRUE(NewMatch(n3));
}

const MatchCase kCases[] = {
    {"okay-against-okay", 1, 1, "1000000"},
    {"hard-against-easy", 2, 0, "1000000"},
    {"okay-against-hard", 1, 2, "777777"},
    {"hard-against-hard", 2, 2, "12345"},
};
INSTANTIATE_TEST_SUITE_P(Pairs, ComputerMatch, ::testing::ValuesIn(kCases));

TEST(ComputerMatchLong, TwoEasyPlayersPlayOnAndOn) {
  // Each meets a lone ball at its centre and sends it back straight: goals are rare (two
  // balls coming together can get one past), and after twenty minutes the match goes on.
  const fs::path dir = vumo_test::Scratch("ai-", "easy-against-easy");
  vumo_test::WriteFile(dir / "vumo!.cfg", Config(0, 0));
  Result r = vumo_test::RunScript(VUMO_BINARY, dir,
                                  vumo_test::ThroughTheMenus("1199000 shot late1.png\n1200000 shot late2.png\n1200100 end\n"));
  ASSERT_EQ(r.status, 0) << r.err;
  const Picture late1 = ReadPng(dir / "late1.png"), late2 = ReadPng(dir / "late2.png");
  ASSERT_TRUE(late1.ok && late2.ok);
  EXPECT_FALSE(Statistics(late2));
  EXPECT_FALSE(late1.rgb == late2.rgb) << "still playing";
  // Both health bars well filled: columns 2 and 317, and ten goals' worth in from each end.
  for (int x : {2, 100}) EXPECT_EQ(late2.at(x, 194), vumo_test::PaletteColour(240)) << x;
  for (int x : {219, 317}) EXPECT_EQ(late2.at(x, 194), vumo_test::PaletteColour(244)) << x;
}

}  // namespace
