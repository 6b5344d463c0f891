// End-to-end runs of the game itself on the headless front end, in a copy of its data
// folder: a match at the keyboard as its screenshots show it (the paddles, bricks, goal
// bricks, goals and health bars, pause and cancel), replays of a recorded match, the sound
// the configuration selects, and the start-up failures.
// Depends on: the game (VUMO_BINARY) and its data folder (VUMO_DATA_DIR), tests/program_run.h
// (the runs, reading screenshots back, the palette file's colours).
// Owns: no globals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/program_run.h"

namespace fs = std::filesystem;

namespace {

using vumo_test::Env;
using vumo_test::Picture;
using vumo_test::ReadFile;
using vumo_test::ReadPng;
using vumo_test::Result;
using vumo_test::Rgb;
using vumo_test::WriteFile;

fs::path Scratch(const std::string& name) { return vumo_test::Scratch("match-", name); }

// A key script from (time, command) lines in any order; the machine wants them in time order.
std::string Script(std::vector<std::pair<int, std::string>> lines) {
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string s;
  for (const auto& [ms, what] : lines) s += std::to_string(ms) + " " + what + "\n";
  return s;
}

// Runs the game headless in dir with a key script written to dir/keys.txt, through the menus
// into a match (a replay has the menus' keys in its recording: its script is only moved on).
Result RunScript(const fs::path& dir, const std::string& script, Env env = {}) {
  const bool replay = std::any_of(env.begin(), env.end(), [](const auto& kv) { return kv.first == "VUMO_REPLAY"; });
  return vumo_test::RunScript(VUMO_BINARY, dir,
                              replay ? vumo_test::ShiftScript(script, vumo_test::kMatchAskedMs)
                                     : vumo_test::ThroughTheMenus(script),
                              std::move(env));
}

// The colours of the palette file as the screenshots show them.
class Colours {
 public:
  Colours() { EXPECT_EQ(ReadFile(fs::path(VUMO_DATA_DIR) / "vumo.pal").size(), 768u); }
  Rgb of(int index) const { return vumo_test::PaletteColour(index); }
  // The pixel shows one of the count entries from first.
  bool Is(const Picture& p, int x, int y, int first, int count = 1) const {
    for (int i = first; i < first + count; ++i)
      if (p.at(x, y) == of(i)) return true;
    return false;
  }
};

constexpr int kPlayer1 = 240, kPlayer2 = 244;  // each player's four colours (and his ball's)
constexpr int kField = 70, kFrame = 64;
constexpr int kTop = 23, kBottom = 187;        // rows inside the playfield's frame

// The top row of a paddle in the given column: a run of 15 rows or more in a player's
// colours (a ball is 4 rows), or -1.
int PaddleTop(const Colours& c, const Picture& p, int column, int colours) {
  int run = 0;
  for (int y = kTop; y <= kBottom; ++y) {
    run = c.Is(p, column, y, colours, 4) ? run + 1 : 0;
    if (run == 15) return y - 14;
  }
  return -1;
}

// Bricks standing: the brick colours at the centre of each of the 12 x 15 places.
int StandingBricks(const Colours& c, const Picture& p) {
  int n = 0;
  for (int col = 0; col < 12; ++col)
    for (int row = 0; row < 15; ++row) n += c.Is(p, 106 + 9 * col, 28 + 11 * row, 16, 24);
  return n;
}

int Brightness(const Rgb& rgb) { return rgb[0] + rgb[1] + rgb[2]; }

// White pixels (the pause and cancel texts) in a rectangle.
int White(const Picture& p, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += p.at(x, y) == Rgb{255, 255, 255};
  return n;
}

// Where a ball is in a rectangle: its leftmost column in either player's colours, and whose.
struct Found {
  int x = -1;
  int colours = 0;
};
Found FindBall(const Colours& c, const Picture& p, int x0, int y0, int x1, int y1) {
  for (int x = x0; x <= x1; ++x)
    for (int y = y0; y <= y1; ++y)
      for (int colours : {kPlayer1, kPlayer2})
        if (c.Is(p, x, y, colours, 4)) return {x, colours};
  return {};
}

// Player 2's health bar fills columns 319 - health to 318; the first 10 go with a goal.
constexpr int kHealthRow = 194;
constexpr int kPlayer2FirstTen = 172;

TEST(Match, PaddlesAnswerTheirPlayersKeysAndBallsBreakBricks) {
  fs::path dir = Scratch("paddles");
  Colours c;
  Result r = RunScript(dir, Script({
                                {250, "shot rest.png"},
                                {300, "press A"}, {300, "press DOWN"},
                                {700, "release A"}, {700, "release DOWN"},
                                {750, "shot moved.png"},
                                {800, "press Z"}, {800, "press UP"},
                                {1000, "release Z"}, {1000, "release UP"},
                                {1050, "shot back.png"},
                                {1100, "press CAPSLOCK"}, {1100, "press RIGHT"},
                                {1700, "shot pulled.png"},
                                {1750, "release CAPSLOCK"}, {1750, "release RIGHT"},
                                {2400, "shot rest2.png"},
                                {2500, "end"},
                            }));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  Picture rest = ReadPng(dir / "rest.png"), moved = ReadPng(dir / "moved.png"), back = ReadPng(dir / "back.png"),
          pulled = ReadPng(dir / "pulled.png"), rest2 = ReadPng(dir / "rest2.png");
  for (const Picture* p : {&rest, &moved, &back, &pulled, &rest2}) ASSERT_TRUE(p->ok);

  // Player 1's paddle rests at x 52 (columns 51 to 55), player 2's at 262, both from row 100.
  EXPECT_EQ(PaddleTop(c, rest, 53, kPlayer1), 100);
  EXPECT_EQ(PaddleTop(c, rest, 263, kPlayer2), 100);
  // A and cursor down for 0.4 s: 2 pixels a frame, up for one, down for the other.
  const int up1 = PaddleTop(c, moved, 53, kPlayer1), down2 = PaddleTop(c, moved, 263, kPlayer2);
  EXPECT_GT(up1, 40);
  EXPECT_LT(up1, 75);
  EXPECT_GT(down2, 125);
  EXPECT_LT(down2, 160);
  // Z and cursor up for 0.2 s.
  EXPECT_GT(PaddleTop(c, back, 53, kPlayer1), up1 + 10);
  EXPECT_LT(PaddleTop(c, back, 263, kPlayer2), down2 - 10);
  // Caps Lock and cursor right pull the paddles back, 7 pixels at most, toward their goals.
  const int top1 = PaddleTop(c, pulled, 46, kPlayer1), top2 = PaddleTop(c, pulled, 270, kPlayer2);
  EXPECT_GT(top1, 0);
  EXPECT_GT(top2, 0);
  EXPECT_EQ(PaddleTop(c, pulled, 53, kPlayer1), -1);
  EXPECT_EQ(PaddleTop(c, pulled, 263, kPlayer2), -1);
  EXPECT_EQ(PaddleTop(c, pulled, 43, kPlayer1), -1);  // x 45 at most: from column 44
  EXPECT_EQ(PaddleTop(c, pulled, 274, kPlayer2), -1);  // x 269 at most: to column 273
  // Let go, they glide back to rest.
  EXPECT_EQ(PaddleTop(c, rest2, 53, kPlayer1), top1);
  EXPECT_EQ(PaddleTop(c, rest2, 46, kPlayer1), -1);
  EXPECT_EQ(PaddleTop(c, rest2, 263, kPlayer2), top2);

  // The field starts with all bricks but the two under the black hole; the balls break some.
  EXPECT_EQ(StandingBricks(c, rest), 178);
  EXPECT_LT(StandingBricks(c, rest2), 178);
  // The frame, and the goal brick columns fresh and green.
  for (const Picture* p : {&rest, &rest2}) {
    EXPECT_TRUE(c.Is(*p, 0, 100, kFrame));
    EXPECT_TRUE(c.Is(*p, 160, 22, kFrame));
    EXPECT_TRUE(c.Is(*p, 319, 100, kFrame));
    EXPECT_TRUE(c.Is(*p, 160, 188, kFrame));
  }
  for (int i = 0; i < 27; ++i) {
    EXPECT_TRUE(c.Is(rest, 41, 27 + 6 * i, 40, 4)) << "left goal brick " << i;
    EXPECT_TRUE(c.Is(rest, 276, 27 + 6 * i, 40, 4)) << "right goal brick " << i;
  }
}

TEST(Match, SidesComeFromTheConfiguration) {
  // A computer player's paddle does not answer the keys: the easy one (level 0) waits with
  // nothing coming at it, the hard one (player 2's, level 2) follows a ball, never up.
  struct Case {
    const char* what;
    std::string cfg;  // the file's bytes, or "-" for no file
    bool player1Human, player2Human;
  };
  const Case cases[] = {
      {"no file: both human", "-", true, true},
      {"player 1 a computer", std::string("\1\0\0\0\0\0\0\0\0\0\0\0\x20\x02\0\0\0\0\0\0", 20), false, true},
      {"player 2 a computer", std::string("\0\1\0\0\0\0\0\0\2\0\0\0\x20\x02\0\0\0\0\0\0", 20), true, false},
      {"a short file fills the record's start", std::string("\1", 1), false, true},
  };
  Colours c;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fs::path dir = Scratch("sides");
    if (k.cfg == "-") {
      fs::remove(dir / "vumo!.cfg");
    } else {
      WriteFile(dir / "vumo!.cfg", k.cfg);
    }
    Result r = RunScript(dir, Script({{300, "press A"}, {300, "press UP"}, {700, "shot keys.png"}, {800, "end"}}));
    ASSERT_EQ(r.status, 0) << r.err;
    Picture p = ReadPng(dir / "keys.png");
    ASSERT_TRUE(p.ok);
    const int top1 = PaddleTop(c, p, 53, kPlayer1), top2 = PaddleTop(c, p, 263, kPlayer2);
    if (k.player1Human) {
      EXPECT_LT(top1, 75);
    } else {
      EXPECT_EQ(top1, 100);
    }
    if (k.player2Human) {
      EXPECT_LT(top2, 75);
    } else {
      // Wherever it is pulled back to (x 262 to 269).
      int top = -1;
      for (int column = 263; column <= 270 && top < 0; ++column) top = PaddleTop(c, p, column, kPlayer2);
      EXPECT_GE(top, 100);
    }
    // The game never writes the file on this way out.
    if (k.cfg == "-") {
      EXPECT_FALSE(fs::exists(dir / "vumo!.cfg"));
    } else {
      EXPECT_EQ(ReadFile(dir / "vumo!.cfg"), k.cfg);
    }
  }
}

TEST(Match, BallBouncesOffAPaddleAndTakesItsColour) {
  fs::path dir = Scratch("bounce");
  Colours c;
  // Both balls held still (F5, F6); ball 0 moved with ; and O to x 252, row 70; player 2's
  // paddle up to rows 60 to 79. Then ball 0 is let go, moving right at a pixel a frame.
  std::vector<std::pair<int, std::string>> lines = {
      {200, "press F5"},        {200, "press F6"},   {200, "press SEMICOLON"}, {200, "press O"},
      {200, "press UP"},        {600, "release UP"}, {1000, "release O"},      {3980, "release SEMICOLON"},
      {4100, "release F5"},     {4900, "end"}};
  for (int t = 4000; t <= 4800; t += 40) lines.emplace_back(t, "shot b" + std::to_string(t) + ".png");
  Result r = RunScript(dir, Script(lines));
  ASSERT_EQ(r.status, 0) << r.err;

  // Ball 0 between rows 55 and 100 (ball 1 waits lower down), left of the paddle's face.
  std::vector<Found> track;
  for (int t = 4000; t <= 4800; t += 40) {
    Picture p = ReadPng(dir / ("b" + std::to_string(t) + ".png"));
    ASSERT_TRUE(p.ok) << t;
    track.push_back(FindBall(c, p, 150, 55, 260, 100));
    ASSERT_GE(track.back().x, 0) << "no ball at " << t << " ms";
  }
  EXPECT_EQ(track.front().colours, kPlayer1);
  EXPECT_GE(track.front().x, 245);
  // It comes up to the paddle (x 262, drawn from column 261) and goes back, in green.
  auto nearest = std::max_element(track.begin(), track.end(), [](const Found& a, const Found& b) { return a.x < b.x; });
  EXPECT_GE(nearest->x, 254);
  EXPECT_LT(nearest->x, 261);
  EXPECT_EQ(track.back().colours, kPlayer2);
  EXPECT_LT(track.back().x, nearest->x - 10);
}

TEST(Match, GoalBrickWearsGreenYellowRedAndAGoalTakesHealth) {
  fs::path dir = Scratch("goal-brick");
  Colours c;
  // Both balls held; ball 0 moved above the playfield and right, in front of player 2's
  // top goal brick (x 275, rows 25 to 29). Let go it meets the top wall at row 23, where
  // it touches that brick alone; each time it comes back off the brick it is held again
  // and let go, so it hits the same brick three times; then it goes through the gap.
  std::vector<std::pair<int, std::string>> lines = {
      {200, "press F5"},   {200, "press F6"},  {200, "press SEMICOLON"}, {200, "press O"},
      {2100, "release O"}, {4300, "release SEMICOLON"},
      {4400, "release F5"}, {4500, "press F5"}, {4600, "release F5"}, {4700, "press F5"},
      {4800, "release F5"}, {4900, "press F5"}, {5000, "release F5"}, {6400, "end"}};
  for (int t = 4300; t <= 6300; t += 20) lines.emplace_back(t, "shot g" + std::to_string(t) + ".png");
  Result r = RunScript(dir, Script(lines));
  ASSERT_EQ(r.status, 0) << r.err;

  // The brick's looks as they come, and player 2's health bar.
  enum Look { kGreen, kYellow, kRed, kGone, kOther };
  std::vector<Look> looks;
  int firstGone = -1, goalAt = -1;
  for (int t = 4300; t <= 6300; t += 20) {
    Picture p = ReadPng(dir / ("g" + std::to_string(t) + ".png"));
    ASSERT_TRUE(p.ok) << t;
    Look l = c.Is(p, 276, 27, 40, 4)   ? kGreen
             : c.Is(p, 276, 27, 44, 4) ? kYellow
             : c.Is(p, 276, 27, 48, 4) ? kRed
             : c.Is(p, 276, 27, kField) ? kGone
                                        : kOther;  // the ball passing over it
    if (l == kOther) continue;
    if (looks.empty() || looks.back() != l) looks.push_back(l);
    if (l == kGone && firstGone < 0) firstGone = t;
    const bool full = c.Is(p, kPlayer2FirstTen, kHealthRow, kPlayer2);
    if (!full && goalAt < 0) {
      goalAt = t;
      EXPECT_TRUE(c.Is(p, kPlayer2FirstTen, kHealthRow, 0)) << "erased in black";
      EXPECT_TRUE(c.Is(p, kPlayer2FirstTen + 12, kHealthRow, kPlayer2)) << "only 10 health lost";
    }
  }
  EXPECT_EQ(looks, (std::vector<Look>{kGreen, kYellow, kRed, kGone}));
  ASSERT_GT(firstGone, 0);
  EXPECT_GT(goalAt, firstGone) << "the goal comes through the gap";
  // The other column was never touched.
  Picture last = ReadPng(dir / "g6300.png");
  for (int i = 0; i < 27; ++i) EXPECT_TRUE(c.Is(last, 41, 27 + 6 * i, 40, 4)) << i;
}

TEST(Match, PauseDimsThePictureUntilAKey) {
  fs::path dir = Scratch("pause");
  Colours c;
  Result r = RunScript(dir, Script({{600, "shot before.png"},
                                    {700, "tap P"},
                                    {1100, "shot paused.png"},
                                    {1400, "shot paused2.png"},
                                    {1500, "tap SPACE"},
                                    {2000, "shot after.png"},
                                    {2100, "end"}}));
  ASSERT_EQ(r.status, 0) << r.err;
  Picture before = ReadPng(dir / "before.png"), paused = ReadPng(dir / "paused.png"),
          paused2 = ReadPng(dir / "paused2.png"), after = ReadPng(dir / "after.png");
  for (const Picture* p : {&before, &paused, &paused2, &after}) ASSERT_TRUE(p->ok);
  EXPECT_TRUE(c.Is(before, 0, 100, kFrame));
  EXPECT_LT(Brightness(paused.at(0, 100)), Brightness(c.of(kFrame)));
  EXPECT_LT(Brightness(paused.at(41, 27)), Brightness(before.at(41, 27)));
  // "PAUSED" in white over the middle of the picture.
  EXPECT_GT(White(paused, 130, 80, 190, 87), 20);
  EXPECT_EQ(White(before, 130, 80, 190, 87), 0);
  // Nothing moves while the game is paused.
  Found b1 = FindBall(c, paused, 57, kTop, 100, kBottom), b2 = FindBall(c, paused2, 57, kTop, 100, kBottom);
  EXPECT_EQ(b1.x, b2.x);
  EXPECT_TRUE(paused.rgb == paused2.rgb);
  // A key brings the palette back and play goes on.
  EXPECT_TRUE(c.Is(after, 0, 100, kFrame));
  EXPECT_TRUE(c.Is(after, 41, 27, 40, 4));
  EXPECT_FALSE(after.rgb == paused2.rgb);
}

TEST(Match, EscAsksToCancelNGoesOnYLeavesForTheMenus) {
  fs::path dir = Scratch("cancel");
  Colours c;
  Result r = RunScript(dir, Script({{300, "press A"},
                                    {600, "release A"},
                                    {800, "tap ESC"},
                                    {1300, "shot asked.png"},
                                    {1400, "tap N"},
                                    {2000, "shot no.png"},
                                    {2100, "tap ESC"},
                                    {2600, "shot asked2.png"},
                                    {2700, "tap Y"},
                                    {3100, "shot menus.png"},
                                    {3200, "tap ENTER 20"},
                                    {3300, "tap ENTER 20"},
                                    {3800, "shot yes.png"},
                                    {3900, "end"}}));
  ASSERT_EQ(r.status, 0) << r.err;
  Picture asked = ReadPng(dir / "asked.png"), no = ReadPng(dir / "no.png"), asked2 = ReadPng(dir / "asked2.png"),
          menus = ReadPng(dir / "menus.png"), yes = ReadPng(dir / "yes.png");
  for (const Picture* p : {&asked, &no, &asked2, &menus, &yes}) ASSERT_TRUE(p->ok);
  // "CANCEL GAME?" in white over the dimmed picture.
  for (const Picture* p : {&asked, &asked2}) {
    EXPECT_GT(White(*p, 110, 80, 210, 87), 40);
    EXPECT_LT(Brightness(p->at(0, 100)), Brightness(c.of(kFrame)));
  }
  // N: the same match goes on, with player 1's paddle where A left it.
  const int raised = PaddleTop(c, no, 53, kPlayer1);
  EXPECT_GT(raised, 0);
  EXPECT_LT(raised, 90);
  EXPECT_TRUE(c.Is(no, 0, 100, kFrame));
  // Y: the menus, "NEW GAME" highlighted (colour 55) and "EXIT" not (60), on black.
  auto band = [&](int x0, int y0, int x1, int colour) {
    int n = 0;
    for (int y = y0; y < y0 + 5; ++y)
      for (int x = x0; x <= x1; ++x) n += c.Is(menus, x, y, colour);
    return n;
  };
  EXPECT_GT(band(141, 160, 172, 55), 20);
  EXPECT_EQ(band(141, 160, 172, 60), 0);
  EXPECT_GT(band(151, 184, 166, 60), 10);
  EXPECT_TRUE(c.Is(menus, 0, 100, 0));
  // Enter on "NEW GAME" and on "PLAY": a new match, paddles at rest, a full field, full health.
  EXPECT_EQ(PaddleTop(c, yes, 53, kPlayer1), 100);
  EXPECT_EQ(StandingBricks(c, yes), 178);
  EXPECT_TRUE(c.Is(yes, kPlayer2FirstTen, kHealthRow, kPlayer2));
  EXPECT_TRUE(c.Is(yes, 0, 100, kFrame));
}

TEST(Match, RecordedMatchReplaysToTheSameScreens) {
  fs::path dir = Scratch("replay");
  for (const char* f : {"live", "replay", "idle"}) fs::create_directories(dir / f);
  const std::string rec = (dir / "match.rec").string();
  const std::vector<std::pair<int, std::string>> shots = {
      {900, "shot s1.png"}, {1900, "shot s2.png"}, {3100, "shot s3.png"}};
  std::vector<std::pair<int, std::string>> keys = shots;
  for (auto k : std::vector<std::pair<int, std::string>>{{300, "press Z"},
                                                         {650, "release Z"},
                                                         {700, "press UP"},
                                                         {900, "release UP"},
                                                         {1000, "tap P"},
                                                         {1400, "tap SPACE"},
                                                         {1500, "press CAPSLOCK"},
                                                         {1800, "release CAPSLOCK"},
                                                         {3200, "end"}})
    keys.push_back(k);
  Result live = RunScript(dir, Script(keys), {{"VUMO_RECORD", rec}, {"VUMO_CAPTURE", (dir / "live").string()}});
  ASSERT_EQ(live.status, 0) << live.err;
  Result replay = RunScript(dir, Script(shots), {{"VUMO_REPLAY", rec}, {"VUMO_CAPTURE", (dir / "replay").string()}});
  EXPECT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(replay.err, "");  // no divergence reported
  auto idleShots = shots;
  idleShots.emplace_back(3200, "end");
  Result idle = RunScript(dir, Script(idleShots), {{"VUMO_CAPTURE", (dir / "idle").string()}});
  EXPECT_EQ(idle.status, 0) << idle.err;
  Colours c;
  for (const char* f : {"s1.png", "s2.png", "s3.png"}) {
    SCOPED_TRACE(f);
    Picture a = ReadPng(dir / "live" / f), b = ReadPng(dir / "replay" / f), i = ReadPng(dir / "idle" / f);
    ASSERT_TRUE(a.ok && b.ok && i.ok);
    EXPECT_TRUE(a.rgb == b.rgb);
    EXPECT_NE(PaddleTop(c, a, 263, kPlayer2), PaddleTop(c, i, 263, kPlayer2)) << "the keys were replayed";
  }
}

TEST(Match, SoundComesFromWhatTheConfigurationSelects) {
  struct Case {
    const char* what;
    char soundType;
    const char* sbPort;  // VUMO_SB, or null for the card at 220H
    bool heard;
  };
  const Case cases[] = {
      {"Sound Blaster at 220H", 2, nullptr, true},
      {"Sound Blaster selected where no card answers: silence, and play goes on", 2, "none", false},
      {"PC speaker", 1, "none", true},
      {"no sound", 0, nullptr, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fs::path dir = Scratch("sound");
    const char cfg[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x02, 0, 0, k.soundType, 0, 0, 0};
    WriteFile(dir / "vumo!.cfg", std::string(cfg, sizeof cfg));
    Env env = {{"VUMO_CAPTURE", dir.string()}};
    if (k.sbPort) env.emplace_back("VUMO_SB", k.sbPort);
    Result r = RunScript(dir, "3000 end\n", env);
    ASSERT_EQ(r.status, 0) << r.err;
    // 16-bit samples after a 44-byte header: the bricks, walls and goal bricks of 3 s.
    std::string wav = ReadFile(dir / "sound.wav");
    ASSERT_GT(wav.size(), 44u);
    int peak = 0;
    for (size_t i = 44; i + 1 < wav.size(); i += 2) {
      const int16_t s = static_cast<int16_t>(static_cast<uint8_t>(wav[i]) | static_cast<uint8_t>(wav[i + 1]) << 8);
      peak = std::max(peak, std::abs(int{s}));
    }
    if (k.heard) {
      EXPECT_GT(peak, 2000);
    } else {
      EXPECT_LT(peak, 64);
    }
  }
  // The build's own configuration selects the Sound Blaster at 220H.
  const std::string shipped = ReadFile(fs::path(VUMO_DATA_DIR) / "vumo!.cfg");
  ASSERT_EQ(shipped.size(), 20u);
  EXPECT_EQ(shipped[16], 2);
  EXPECT_EQ(shipped.substr(12, 4), std::string("\x20\x02\0\0", 4));
}

TEST(Match, StartUpFailuresSayWhatIsWrongAndEndWithStatusOne) {
  struct Case {
    const char* what;
    void (*spoil)(const fs::path& dir);
    std::string script;
    std::string message;
  };
  const Case cases[] = {
      // A file that cannot be opened: the game's own line, then the file and the system's reason.
      {"no small font", [](const fs::path& d) { fs::remove(d / "tiny.fnt"); }, "",
       "\nERROR: Loading font files!\ntiny.fnt: No such file or directory\n"},
      {"no standard font", [](const fs::path& d) { fs::remove(d / "std.fnt"); }, "",
       "\nERROR: Loading font files!\nstd.fnt: No such file or directory\n"},
      {"a folder for the standard font", [](const fs::path& d) { fs::remove(d / "std.fnt"); fs::create_directory(d / "std.fnt"); },
       "", "\nERROR: Loading font files!\nstd.fnt: Is a directory\n"},
      // The fonts loaded before it leave their record count in SprStatus: the game's rule.
      {"no sprite file", [](const fs::path& d) { fs::remove(d / "vumo.spr"); }, "",
       "\nERROR: LoadSprite(\"vumo.spr\") with 126\nvumo.spr: No such file or directory\n"},
      {"a sprite the game needs renamed",
       [](const fs::path& d) {
         std::string spr = ReadFile(d / "vumo.spr");
         const std::string name("MR. HAPPY\0", 10);
         size_t at = spr.find(name);
         ASSERT_NE(at, std::string::npos);
         spr[at + 4] = 'S';  // "MR. SAPPY"
         WriteFile(d / "vumo.spr", spr);
       },
       "", "\nERROR: Sprite file \"vumo.spr\": no entry \"MR. HAPPY\"\n"},
      {"no sound file, and N", [](const fs::path& d) { fs::remove(d / "vumo!.snd"); }, "300 type x\n400 type n\n",
       "\nERROR: Loading sound files\nvumo!.snd: No such file or directory\n"
       "Do you still want to continue? [Y,N] (Your SB won't play sounds though)\n"},
      // A broken file that opens says only the game's own line.
      {"a cut sound file, and N",
       [](const fs::path& d) { WriteFile(d / "vumo!.snd", ReadFile(d / "vumo!.snd").substr(0, 100)); },
       "300 type n\n",
       "\nERROR: Loading sound files\nDo you still want to continue? [Y,N] (Your SB won't play sounds though)\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fs::path dir = Scratch("start-up");
    k.spoil(dir);
    Result r = RunScript(dir, k.script + "1500 shot never.png\n1600 end\n");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out.rfind(k.message, 0), 0u) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), std::count(k.message.begin(), k.message.end(), '\n') +
                                                                (k.message.back() == '\n' ? 0 : 1))
        << r.out;
    EXPECT_FALSE(fs::exists(dir / "never.png")) << "no match was played";
  }

  // Without its palette the game goes on in black, and says why.
  {
    fs::path dir = Scratch("no-palette");
    fs::remove(dir / "vumo.pal");
    Result r = RunScript(dir, "500 end\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("\nERROR: Loading palette file vumo.pal: No such file or directory\n", 0), 0u) << r.out;
  }

  // With the sound file missing, Y goes on into the match, in silence.
  fs::path dir = Scratch("no-sounds");
  fs::remove(dir / "vumo!.snd");
  Colours c;
  Result r = vumo_test::RunScript(VUMO_BINARY, dir,
                                  "300 type y\n400 tap ENTER 20\n500 tap ENTER 20\n1500 shot match.png\n1600 end\n");
  EXPECT_EQ(r.status, 0) << r.err;
  Picture p = ReadPng(dir / "match.png");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(PaddleTop(c, p, 53, kPlayer1), 100);
}

}  // namespace
