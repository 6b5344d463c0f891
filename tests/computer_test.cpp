// The computer player: which balls count as coming at a paddle, the answer for one ball at
// each level (the charge window of okay and hard), the score each level gives two or more
// balls, the hard player's own target when nothing comes, levels the configuration file
// may hold outside 0 to 2, and sqr.
// Depends on: tests/game_fixture.h, game/computer.h, game/state.h. Owns: no globals.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "game/computer.h"
#include "game/paddle.h"
#include "game/state.h"
#include "tests/game_fixture.h"

namespace {

using vumo_test::PlaceBall;

constexpr int kLeftX = 52, kRightX = 262;  // the paddles at rest
constexpr int kFieldStart = 103, kFieldEnd = 211;

struct B {
  real x, y, sx;
};

struct Case {
  const char* what;
  int level;
  int paddleX;              // kLeftX or kRightX (or anything between)
  real paddleY;             // top edge; the centre is 10 rows lower
  std::vector<B> balls;     // Ball[0], Ball[1], ...: 4 x 4, cx = x + 2, cy = y + 2
  unsigned char answer;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class ComputerTest : public vumo_test::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    vumo_test::ClearField();
    BricksInfo.startX = kFieldStart;
    BricksInfo.endX = kFieldEnd;
    Paddle(0, kLeftX, 100);
    Paddle(1, kRightX, 100);
  }
  static void Paddle(int i, real x, real y) {
    PlayerInfoStruct& p = Player[i];
    p.x = x;
    p.y = y;
    p.width = 5;
    p.height = 20;
    p.cx = x + 2;
    p.cy = y + 10;
    p.ai = True;
  }
  static void Balls(const std::vector<B>& balls) {
    Max.balls = static_cast<int>(balls.size());
    for (size_t k = 0; k < balls.size(); ++k)
      PlaceBall(static_cast<int>(k), balls[k].x, balls[k].y, balls[k].sx, 0.2f);
  }
  // Player which decides with its paddle at (x, y) and the given level.
  static unsigned char Decide(const Case& c) {
    const int which = c.paddleX < 160 ? 0 : 1;
    Paddle(which, static_cast<real>(c.paddleX), c.paddleY);
    Player[which].aiLevel = c.level;
    Balls(c.balls);
    return AIMovePlayer(static_cast<unsigned char>(which));
  }
};

class ComputerCases : public ComputerTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ComputerCases, Answers) {
  const Case& c = GetParam();
  EXPECT_EQ(int{Decide(c)}, int{c.answer});
}

// A left paddle at y 100: centre 110, charge window 102 < cy < 112 (half its width is 2).
const Case kOneBall[] = {
    {"every ball moving away: easy waits", kAiEasy, kLeftX, 100, {{80, 60, 1.2f}, {150, 120, 1.0f}}, kAiNone},
    {"every ball moving away: okay waits", kAiOkay, kLeftX, 100, {{80, 60, 1.2f}, {150, 120, 1.0f}}, kAiNone},
    {"a ball coming but still in the brick field (cx 103)", kAiEasy, kLeftX, 100, {{101, 60, -1.2f}}, kAiNone},
    {"a ball coming just out of the field (cx 102.9)", kAiEasy, kLeftX, 100, {{100.9f, 60, -1.2f}}, kAiUp},
    {"easy, centres level: no move", kAiEasy, kLeftX, 100, {{80, 108, -1.2f}}, kAiNone},
    {"easy, ball below: down", kAiEasy, kLeftX, 100, {{80, 109, -1.2f}}, kAiDown},
    {"easy never charges, even in the window", kAiEasy, kLeftX, 100, {{80, 107, -1.2f}}, kAiUp},
    {"okay, ball 1 below the centre: charge", kAiOkay, kLeftX, 100, {{80, 109, -1.2f}}, kAiCharge},
    {"okay, ball at the window's top (cy 102): up", kAiOkay, kLeftX, 100, {{80, 100, -1.2f}}, kAiUp},
    {"okay, ball just inside the top (cy 102.5): charge", kAiOkay, kLeftX, 100, {{80, 100.5f, -1.2f}}, kAiCharge},
    {"okay, ball at the window's bottom (cy 112): down", kAiOkay, kLeftX, 100, {{80, 110, -1.2f}}, kAiDown},
    {"okay, centres level is in the window: charge", kAiOkay, kLeftX, 100, {{80, 108, -1.2f}}, kAiCharge},
    {"hard charges in the window too", kAiHard, kLeftX, 100, {{80, 104, -1.2f}}, kAiCharge},
    {"hard, ball far above: up", kAiHard, kLeftX, 100, {{90, 40, -1.0f}, {150, 40, 1.0f}}, kAiUp},
    {"right paddle: a ball moving right beyond the field", kAiOkay, kRightX, 60, {{230, 150, 1.0f}}, kAiDown},
    {"right paddle: a ball moving left is going away", kAiOkay, kRightX, 60, {{230, 150, -1.0f}}, kAiNone},
    {"right paddle: a ball at cx 211 is still in the field", kAiEasy, kRightX, 60, {{209, 150, 1.0f}}, kAiNone},
    {"a paddle inside the field's columns has nothing coming", kAiOkay, 150, 100, {{80, 60, -1.2f}}, kAiNone},
    {"level 3 from the file: one ball, no move", 3, kLeftX, 100, {{80, 150, -1.2f}}, kAiNone},
    {"level -1 from the file: nothing coming, no move", -1, kLeftX, 100, {{80, 150, 1.2f}}, kAiNone},
};
INSTANTIATE_TEST_SUITE_P(OneOrNoBall, ComputerCases, ::testing::ValuesIn(kOneBall));

const Case kSeveral[] = {
    // Okay: whole pixels from the paddle's centre (54, 110), squared.
    {"okay, equal distance: the lower index (below)", kAiOkay, kLeftX, 100, {{80, 118, -1.2f}, {80, 98, -1.2f}}, kAiDown},
    {"okay, equal distance: the lower index (above)", kAiOkay, kLeftX, 100, {{80, 98, -1.2f}, {80, 118, -1.2f}}, kAiUp},
    {"okay, the nearer one", kAiOkay, kLeftX, 100, {{90, 150, -1.2f}, {70, 60, -1.2f}, {60, 125, -1.2f}}, kAiDown},
    // 5.9 and -5.2 rows away both truncate to 5: a tie, so ball 0; by exact distance ball 1.
    {"okay truncates each distance", kAiOkay, kLeftX, 100, {{80, 113.9f, -1.2f}, {80, 102.8f, -1.2f}}, kAiDown},
    {"okay, the followed one level: charge", kAiOkay, kLeftX, 100, {{70, 108, -1.2f}, {90, 30, -1.2f}}, kAiCharge},
    // Easy: nearest the screen's top-left corner, y*y + x*x.
    {"easy, nearest the corner", kAiEasy, kLeftX, 100, {{80, 150, -1.2f}, {90, 50, -1.2f}}, kAiUp},
    {"easy, the followed one level: charge", kAiEasy, kLeftX, 100, {{30, 108, -1.2f}, {90, 150, -1.2f}}, kAiCharge},
    // Ball 0 scores 18150.9994 and ball 1 18150.56: both truncate to 18150 and ball 0 wins;
    // worked out in single precision ball 0's sum rounds up to 18151 and ball 1 would win.
    {"easy scores in double precision", kAiEasy, kLeftX, 110,
     {{40.015625f, 128.645828f, -1.2f}, {80, 108.4f, -1.2f}}, kAiDown},
    // Hard: 0 for a ball in line with the centre, or above it level with the top edge.
    {"hard, in line with the centre wins over the first", kAiHard, kLeftX, 100,
     {{70, 150, -1.2f}, {52.5f, 30, -1.2f}}, kAiUp},
    {"hard, above and level with the top edge", kAiHard, kLeftX, 100, {{70, 150, -1.2f}, {80, 98.7f, -1.2f}}, kAiUp},
    {"hard, level with the bottom edge does not count", kAiHard, kLeftX, 100,
     {{70, 30, -1.2f}, {80, 118, -1.2f}}, kAiUp},
    {"hard, none in line: the first", kAiHard, kLeftX, 100, {{70, 150, -1.2f}, {80, 30, -1.2f}}, kAiDown},
    // Outside 0 to 2: Ball[0], coming or not.
    {"level 5 follows Ball[0] even going away", 5, kLeftX, 100,
     {{150, 30, 1.2f}, {80, 150, -1.2f}, {70, 160, -1.2f}}, kAiUp},
    {"level 5 level with Ball[0]: charge", 5, kLeftX, 100, {{150, 108, 1.2f}, {80, 150, -1.2f}, {70, 160, -1.2f}},
     kAiCharge},
};
INSTANTIATE_TEST_SUITE_P(SeveralBalls, ComputerCases, ::testing::ValuesIn(kSeveral));

// Hard with nothing coming: the opponent's ball (inside the other paddle's rows, moving
// at it, beyond the field) ends the scan; else the ball nearest its own side.
const Case kOwnTarget[] = {
    {"left: ball 1 at the opponent wins over the nearer ball 0", kAiHard, kLeftX, 100,
     {{120, 150, 1.2f}, {230, 97, 1.2f}}, kAiUp},
    {"left: ball 1 just outside the opponent's rows: the nearest", kAiHard, kLeftX, 100,
     {{120, 150, 1.2f}, {230, 96, 1.2f}}, kAiDown},
    {"left: the nearest to the left", kAiHard, kLeftX, 100, {{150, 150, 1.2f}, {120, 40, 1.2f}}, kAiUp},
    {"left: a later ball in the same column does not replace", kAiHard, kLeftX, 100,
     {{150.7f, 150, 1.2f}, {150.2f, 40, 1.2f}}, kAiDown},
    {"left: a later ball at the bound's whole pixel does not replace", kAiHard, kLeftX, 100,
     {{150.7f, 150, 1.2f}, {150, 40, 1.2f}}, kAiDown},
    {"left: its own target in the window: charge", kAiHard, kLeftX, 100, {{150, 106, 1.2f}}, kAiCharge},
    {"right: ball 1 at the opponent wins over the nearer ball 0", kAiHard, kRightX, 100,
     {{200, 20, -1.2f}, {90, 112, -1.2f}}, kAiDown},
    {"right: the nearest to the right", kAiHard, kRightX, 100, {{150, 150, -1.2f}, {180, 40, -1.2f}}, kAiUp},
    {"right: a later ball in the same column replaces", kAiHard, kRightX, 100,
     {{150.2f, 150, -1.2f}, {150.7f, 40, -1.2f}}, kAiUp},
    {"right: a whole-pixel x does not replace", kAiHard, kRightX, 100, {{150, 150, -1.2f}, {150, 40, -1.2f}},
     kAiDown},
};
INSTANTIATE_TEST_SUITE_P(HardOwnTarget, ComputerCases, ::testing::ValuesIn(kOwnTarget));

TEST_F(ComputerTest, HardLeftPaddleWithNoBallsAtAllWaits) {
  Player[0].aiLevel = kAiHard;
  Max.balls = 0;
  EXPECT_EQ(int{AIMovePlayer(0)}, int{kAiNone});
}

TEST_F(ComputerTest, PaddleControlCarriesTheAnswersOut) {
  Border = BorderStruct{0, 22, 319, 188};
  Max.player1Forward = 52;
  Max.player1Back = 45;
  Max.player2Forward = kRightX;
  Max.playerSX = 0.18f;
  Player[0].aiLevel = kAiOkay;
  Player[0].sx = 0.18f;
  Player[0].sy = 2;
  Player[1].ai = False;
  Balls({{80, 140, -1.2f}});
  CheckKeys();
  EXPECT_EQ(Player[0].y, 102);  // down, 2 pixels a frame
  EXPECT_EQ(Player[0].x, 52);
  // In the window (centre 112, the ball's 113): pulled back, not moved up or down.
  PlaceBall(0, 80, 111, -1.2f, 0.2f);
  CheckKeys();
  EXPECT_EQ(Player[0].charging, True);
  EXPECT_LT(Player[0].x, 52);
  EXPECT_EQ(Player[0].y, 102);
}

TEST(Sqr, MultipliesExpTimes) {
  struct {
    int num, exp, want;
  } cases[] = {{7, 2, 49}, {-3, 2, 9}, {5, 0, 1}, {5, -2, 1}, {-2, 3, -8}, {2, 10, 1024}, {0, 2, 0}, {65536, 2, 0}};
  for (const auto& c : cases) EXPECT_EQ(sqr(c.num, c.exp), c.want) << c.num << "^" << c.exp;
}

}  // namespace
