// The end of a match on the real fonts and sprites: the numbers of the statistics screen,
// the whole screen as it stands when the question waits (dimmed picture, names, banner and
// question in the winner's colour, fourteen rows of labels and values), and the answers: Y
// a new match at once, N the hand-over to the menus, N winning over Y, other keys ignored.
// A keyboard handler around the game's (the fixture's SpyKbd) takes a picture of the palette
// and the display at the first key press.
// Depends on: tests/game_fixture.h, game/endmatch.h, game/match.h, game/state.h, screen/,
// input/keyboard.h, frontend/menus.h (the menus N goes to).
// Owns: the record of the menus it hands over to (file-local).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "frontend/menus.h"
#include "game/endmatch.h"
#include "game/match.h"
#include "game/state.h"
#include "input/keyboard.h"
#include "screen/fonts.h"
#include "screen/screen.h"
#include "screen/sprites.h"
#include "tests/game_fixture.h"

namespace vumo_test {
namespace {

using pc::Cycles;
using pc::KeyCode;
using pc::MsToCycles;

constexpr KeyCode kY = 0x15, kN = 0x31, kEsc = 0x01, kSpace = 0x39;
constexpr uint8_t kPicture = 70;  // the last picture of the match: the playfield

// The menus as the program hands them over, watched: how often they ran and whether the
// game's keyboard handler was out of the way when they did.
int g_menus = 0;
bool g_menusWithGameKeyboard = false;
void WatchedMenus() {
  ++g_menus;
  g_menusWithGameKeyboard = getvect(9) == &Kbd_Rtn || getvect(9) == &SpyKbd;
  // Enter on "NEW GAME" and on "PLAY", waiting in the keyboard buffer.
  for (int i = 0; i < 2; ++i) M().bios.Put(13, 0x1C);
  DoMenus();
}

TEST(StatisticText, ShowsCountsAndExactWholePercentagesOfTheBallsPlayed) {
  struct Case {
    unsigned hit, missed, charged, super;
    int line;
    const char* want;
  } cases[] = {
      {20, 16, 6, 0, 2, "55%"},   // 2000 / 36 = 55.5...
      {20, 16, 6, 0, 6, "16%"},   // 600 / 36: a share of all balls played, not of those hit
      {53, 47, 0, 0, 2, "53%"},
      {2, 1, 0, 0, 2, "66%"},
      {2, 1, 2, 1, 7, "33%"},
      {100, 0, 100, 0, 2, "100%"},
      {0, 0, 0, 0, 2, "0%"},      // nothing hit or missed: nothing to share
      {0, 0, 0, 0, 6, "0%"},
      {0, 16, 0, 0, 2, "0%"},
      {4000000000u, 294967295u, 0, 0, 2, "93%"},  // no overflow of the 32-bit counts
      {295, 31, 227, 184, 0, "295"},
      {295, 31, 227, 184, 1, "31"},
      {295, 31, 227, 184, 3, "227"},
      {295, 31, 227, 184, 4, "184"},
      {4294967295u, 0, 0, 0, 0, "4294967295"},
  };
  for (const Case& c : cases) {
    Player[1] = PlayerInfoStruct{};
    Player[1].numHit = c.hit;
    Player[1].numMissed = c.missed;
    Player[1].numOfChargedShotsDone = c.charged;
    Player[1].numOfSuperShotsDone = c.super;
    char text[kStatisticBytes];
    StatisticText(1, c.line, text);
    EXPECT_STREQ(text, c.want) << c.hit << " hit, " << c.missed << " missed, line " << c.line;
  }
  // The other rows show their counts as they stand.
  Player[0] = PlayerInfoStruct{};
  Player[0].numOfChargedShotsMissed = 5;
  Player[0].stdBricksHit = 6;
  Player[0].goalBricksKilled = 7;
  Player[0].numOfTimesMultiBallActivated = 8;
  Player[0].numOfTimesMrHappyActivated = 9;
  Player[0].numOfTimesMultiBallReleased = 10;
  Player[0].numOfTimesMrHappyReleased = 11;
  const char* want[] = {"5", "6", "7", "8", "9", "10", "11"};
  const int lines[] = {5, 8, 9, 10, 11, 12, 13};
  for (int k = 0; k < 7; ++k) {
    char text[kStatisticBytes];
    StatisticText(0, lines[k], text);
    EXPECT_STREQ(text, want[k]) << "line " << lines[k];
  }
}

// A finished match on the real files in a folder holding the palette file, the game's
// keyboard handler watched, the display showing the playfield.
class EndMatchTest : public SpriteFileTest {
 protected:
  void SetUp() override {
    SpriteFileTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(LoadSolidFont(VUMO_DATA_DIR "/std.fnt", &StdFont));
    ASSERT_TRUE(LoadSolidFont(VUMO_DATA_DIR "/tiny.fnt", &TinyFont));
    const std::filesystem::path pal = WriteFile("vumo.pal", ReadPal());
    cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(pal.parent_path());
    SetVideoMode(0x13);
    InitKbd();
    setvect(9, &SpyKbd);
    g_capture = KeyPressCapture{};
    g_menus = 0;
    OpenMenus = &WatchedMenus;
    for (int n = 0; n < 256; ++n) SetPal(static_cast<char>(n), 40, 30, 20);
    std::memset(SegA000, kPicture, kFrameBytes);
    ResetOrvo();
    DrawGameScreen();
    std::memset(Vaddr2, 5, kFrameBytes);  // the match's last frame, whatever it held
  }
  void TearDown() override {
    OpenMenus = nullptr;
    std::filesystem::current_path(cwd_);
    for (SolidFont* f : {&StdFont, &TinyFont}) {
      FreeSpriteList(f->head);
      *f = SolidFont{};
    }
    SpriteFileTest::TearDown();
  }
  static std::string ReadPal() {
    std::ifstream in(VUMO_DATA_DIR "/vumo.pal", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Keys at the given ms after now; PlayerKilled(which) until it returns.
  void Answer(char which, std::vector<std::pair<int, KeyCode>> presses) {
    const Cycles t0 = Now();
    for (const auto& [ms, key] : presses) host().TapAt(t0 + MsToCycles(ms), key, MsToCycles(40));
    PlayerKilled(which);
  }
  static void Statistics() {
    unsigned v = 1;
    for (PlayerInfoStruct& p : Player) {
      for (unsigned int* c : {&p.numHit, &p.numMissed, &p.numOfChargedShotsDone, &p.numOfSuperShotsDone,
                              &p.numOfChargedShotsMissed, &p.stdBricksHit, &p.goalBricksKilled,
                              &p.numOfTimesMultiBallActivated, &p.numOfTimesMrHappyActivated,
                              &p.numOfTimesMultiBallReleased, &p.numOfTimesMrHappyReleased})
        *c = v++;
    }
    Player[0].numHit = 20;
    Player[0].numMissed = 16;
    Player[0].numOfChargedShotsDone = 6;
  }

  std::filesystem::path cwd_;
};

TEST_F(EndMatchTest, StatisticsScreenStandsOverTheDimmedPictureInTheWinnersColours) {
  struct Case {
    char which;
    const char* banner;
    uint8_t winner;
  } cases[] = {{1, "*** PLAYER  T W O  WINS ***", 237}, {2, "*** PLAYER  O N E  WINS ***", 236}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "player " << int{k.which} << " lost");
    g_capture = KeyPressCapture{};
    for (int n = 0; n < 256; ++n) SetPal(static_cast<char>(n), 40, 30, 20);
    std::memset(SegA000, kPicture, kFrameBytes);
    Statistics();
    Answer(k.which, {{800, kY}});
    ASSERT_TRUE(g_capture.taken);

    // Dimmed 23 steps; white, a light blue and green for the texts.
    EXPECT_EQ(g_capture.dac[3 * kPicture], 17);
    EXPECT_EQ(g_capture.dac[3 * kPicture + 1], 7);
    EXPECT_EQ(g_capture.dac[3 * kPicture + 2], 0);
    const uint8_t texts[][3] = {{63, 63, 63}, {38, 50, 63}, {0, 63, 0}};
    for (int n = 0; n < 3; ++n)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(g_capture.dac[3 * (235 + n) + c], texts[n][c]) << 235 + n;

    // The whole screen: every text where it belongs over the picture, nothing else.
    std::vector<char> want(kFrameBytes, static_cast<char>(kPicture));
    auto text = [&](int x, int y, const char* s, SolidFont* f, uint8_t col) {
      OutSolidText(x, y, s, f, static_cast<char>(col), want.data());
    };
    text(50, 10, "PLAYER 1", &StdFont, 235);
    text(229, 10, "PLAYER 2", &StdFont, 235);  // 319 - 8 x 5 - 50
    text(108, 28, k.banner, &TinyFont, k.winner);
    const struct {
      int x, row;
      const char* label;
    } labels[] = {{144, 40, "BALLS HIT"},
                  {136, 50, "BALLS MISSED"},
                  {116, 60, "PERCENTAGE OF BALLS HIT"},
                  {136, 70, "BALLS CHARGED"},
                  {124, 80, "BALLS SUPER CHARGED"},
                  {128, 90, "BALLS MIS-CHARGED"},
                  {108, 100, "PERCENTAGE OF BALLS CHARGED"},
                  {96 + 14, 110, "PERCENTAGE OF BALLS SUPER CHARGED"},
                  {140, 120, "BRICKS HIT"},
                  {120, 130, "GOAL BRICKS DESTROYED"},
                  {88 + 17, 140, "NUMBER OF TIMES MULTI-BALL ACTIVATED"},
                  {92 + 10, 150, "NUMBER OF TIMES HAPPY MEN ACTIVATED"},
                  {92 + 10, 160, "NUMBER OF TIMES MULTI-BALL RELEASED"},
                  {92 + 10, 170, "NUMBER OF TIMES HAPPY MEN RELEASED"}};
    for (const auto& l : labels) text(l.x, l.row, l.label, &TinyFont, 235);
    // Player one: 20 hit, 16 missed, 55%, 6 charged, super 4, mis-charged 5, 16%, 11%, then 6..11.
    const char* one[] = {"20", "16", "55%", "6", "4", "5", "16%", "11%", "6", "7", "8", "9", "10", "11"};
    // Player two: 12 hit, 13 missed of 25: 48%, 14 charged (56%), 15 super (60%), ...
    const char* two[] = {"12", "13", "48%", "14", "15", "16", "56%", "60%", "17", "18", "19", "20", "21", "22"};
    for (int line = 0; line < 14; ++line) {
      text(50, labels[line].row, one[line], &TinyFont, 236);
      text(259, labels[line].row, two[line], &TinyFont, 237);
    }
    text(100, 182, "DO YOU WANT TO PLAY AGAIN?  Y/N", &TinyFont, k.winner);
    EXPECT_TRUE(SameBytes(0, kFrameBytes, [&](long i) { return uint8_t(g_capture.screen[static_cast<size_t>(i)]); },
                          [&](long i) { return uint8_t(want[static_cast<size_t>(i)]); }));
  }
}

TEST_F(EndMatchTest, YStartsTheNextMatchAtOnceWithTheStatisticsStillShown) {
  Player[0].health = -10;
  Player[1].score = 123;
  Player[0].numHit = 7;
  Player[0].ai = True;
  Player[0].aiLevel = 2;
  const Cycles t0 = Now();
  Answer(1, {{600, kEsc}, {700, kSpace}, {900, kY}});
  EXPECT_GE(Now() - t0, MsToCycles(900)) << "Esc and space are no answers";
  // A new match: health, scores and statistics anew, the computer settings kept.
  EXPECT_EQ(Player[0].health, 150);
  EXPECT_EQ(Player[1].score, 0u);
  EXPECT_EQ(Player[0].numHit, 0u);
  EXPECT_EQ(Player[0].ai, True);
  EXPECT_EQ(Player[0].aiLevel, 2);
  EXPECT_EQ(Max.balls, 2);
  // The virtual screen holds the new match's picture; the palette is the file's.
  EXPECT_EQ(static_cast<uint8_t>(Vaddr2[320 * 50 + 20]), 70);
  EXPECT_NE(static_cast<uint8_t>(Vaddr2[320 * (BlackHole.y + 4) + BlackHole.x + 3]), 70);
  const std::string pal = ReadPal();
  for (int c = 0; c < 3; ++c) EXPECT_EQ(M().vga.dac()[3 * 70 + c], static_cast<uint8_t>(pal[3 * 70 + c]));
  // The display still shows the statistics until the next frame copy.
  EXPECT_EQ(std::memcmp(SegA000, g_capture.screen.data(), kFrameBytes), 0);
  EXPECT_EQ(getvect(9), &SpyKbd) << "the keyboard stays with the game";
  EXPECT_EQ(g_menus, 0);
}

TEST_F(EndMatchTest, NGoesToTheMenusThenANewMatchAndWinsOverY) {
  for (bool withY : {false, true}) {
    SCOPED_TRACE(withY ? "N and Y together" : "N");
    g_menus = 0;
    InitKbd();
    setvect(9, &SpyKbd);
    g_capture = KeyPressCapture{};
    Player[1].health = -5;
    Player[1].numMissed = 16;
    // Both down by the time the question waits (pressed while the screen dims), or N alone.
    const Cycles t0 = Now();
    for (KeyCode key : withY ? std::vector<KeyCode>{kY, kN} : std::vector<KeyCode>{kN})
      host().KeyAt(t0 + MsToCycles(withY ? 100 : 700), key, true);
    PlayerKilled(2);
    for (KeyCode key : {kY, kN}) host().KeyAt(Now(), key, false);
    // The menus ran once, the game's keyboard handler out of their way; their hand-over put
    // it back (and the keys cleared) and left the display black; then the next match was
    // set up, in the file's palette.
    EXPECT_EQ(g_menus, 1);
    EXPECT_FALSE(g_menusWithGameKeyboard);
    EXPECT_EQ(getvect(9), &Kbd_Rtn);
    for (int i = 0; i < kFrameBytes; ++i) ASSERT_EQ(SegA000[i], 0) << i;
    const std::string pal = ReadPal();
    for (int c = 0; c < 3; ++c) EXPECT_EQ(M().vga.dac()[3 * 70 + c], static_cast<uint8_t>(pal[3 * 70 + c]));
    EXPECT_EQ(Player[1].health, 150);
    EXPECT_EQ(Player[1].numMissed, 0u);
  }
  // A program that hands no menus over still gets its keyboard back for the next match.
  OpenMenus = nullptr;
  KillKbd();
  InitKbd();
  setvect(9, &SpyKbd);
  host().KeyAt(Now() + MsToCycles(600), kN, true);
  PlayerKilled(1);
  EXPECT_EQ(getvect(9), &Kbd_Rtn);
}

}  // namespace
}  // namespace vumo_test
