// Tests of ball motion: the speed rules (soft limits, minimums, the charged-shot decay), the
// walls, whole-pixel steps with the collision checks after each and the unchecked rest, the
// temporary balls' countdown and removal, the F5/F6 freeze.
// Depends on: tests/game_fixture.h, game/ball.h, game/state.h. Owns: no globals.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "game/ball.h"
#include "game/state.h"
#include "tests/game_fixture.h"

namespace {

using vumo_test::kNoSound;
using vumo_test::SilentEffects;

// A field with nothing in it: the paddles and the specials far below the playfield, no
// bricks; only the balls the test puts there.
class BallMotionTest : public vumo_test::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    vumo_test::ClearField();
    BallsInfo = BallsInfoStruct{};
    BallsInfo.maxSpeedX = 1.25f;
    BallsInfo.maxSpeedY = 1.0f;
    Border = BorderStruct{0, 22, 319, 188};
    DebugVumo = 1;
    Ctrls[0] = CtrlsStruct{30, 44, 58};
    Ctrls[1] = CtrlsStruct{72, 80, 77};
    Max.player1Forward = 52;
    Max.player1Back = 45;
    Max.player2Forward = 262;
    Max.player2Back = 269;
    Max.playerSX = 0.18f;
    PlacePaddle(0, 52, 1000);
    PlacePaddle(1, 262, 1000);
    for (SpecialStruct* s : {&BallBlob, &HappyHouse, &BlackHole}) *s = SpecialStruct{-500, -500, -496, -496, 0, 0, 0, 8, 8};
    HappyMen[0] = HappyMen[1] = PosStruct{};
    SpriteHead = Sprite = nullptr;
    // Effects 0 to 13 on a Sound Blaster, so that what played last can be seen.
    SilentEffects();
    CurrentMonoWave.which = kNoSound;
  }
  void TearDown() override {
    SpriteHead = Sprite = nullptr;
    GameTest::TearDown();
  }

  static void PlacePaddle(int p, real x, real y) {
    Player[p].x = x;
    Player[p].y = y;
    Player[p].width = 5;
    Player[p].height = 20;
    Player[p].cx = x + 2;
    Player[p].cy = y + 10;
    Player[p].sx = Max.playerSX;
  }

  // A permanent 4 x 4 ball in slot n, centred the way the motion keeps it.
  static PosStruct& PutBall(int n, real x, real y, real sx, real sy) {
    PosStruct& b = vumo_test::PlaceBall(n, x, y, sx, sy);
    if (Max.balls <= n) Max.balls = n + 1;
    return b;
  }

  static void PutBrick(int i, int x, int y) {
    Brick[i] = BrickStruct{True, 0, x, y, x + 4, y + 5, 0, 9, 11};
    if (Max.bricks <= i) Max.bricks = i + 1;
  }
};

// ---- Speed rules ----------------------------------------------------------------------------

struct SpeedCase {
  const char* name;
  real sx, sy;            // before the frame
  real want_sx, want_sy;  // after the rules
};
std::ostream& operator<<(std::ostream& os, const SpeedCase& c) { return os << c.name; }  // names a failure's case

class BallSpeedRules : public BallMotionTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(BallSpeedRules, AppliesLimitsAndMinimumsBeforeMoving) {
  const SpeedCase& c = GetParam();
  PosStruct& b = PutBall(0, 100.0f, 100.0f, c.sx, c.sy);
  MoveBall();
  EXPECT_FLOAT_EQ(b.sx, c.want_sx);
  EXPECT_FLOAT_EQ(b.sy, c.want_sy);
  // The ball moves by the speed the rules left, and its centre follows.
  EXPECT_NEAR(b.x, 100.0 + c.want_sx, 1e-4);
  EXPECT_NEAR(b.y, 100.0 + c.want_sy, 1e-4);
  EXPECT_EQ(b.cx, b.x + 2.0f);
  EXPECT_EQ(b.cy, b.y + 2.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Ball, BallSpeedRules,
    ::testing::Values(
        SpeedCase{"StandingBallLeavesRightAndDown", 0.0f, 0.0f, 1.0f, 0.1f},
        SpeedCase{"NegativeZeroCountsAsZero", -0.0f, -0.0f, 1.0f, 0.1f},
        SpeedCase{"SlowLeftAndUpRaisedToMinimums", -0.3f, -0.05f, -1.0f, -0.1f},
        SpeedCase{"JustBelowMinimums", 0.999f, 0.099f, 1.0f, 0.1f},
        SpeedCase{"StoredMinimumsPassTheirOwnTest", -1.0f, 0.1f, -1.0f, 0.1f},
        SpeedCase{"StoredNegativeMinimumStays", 1.0f, -0.1f, 1.0f, -0.1f},
        SpeedCase{"AtTheLimitsNothingChanges", 1.25f, -1.0f, 1.25f, -1.0f},
        SpeedCase{"FastRightSlowedByATenth", 2.9f, 0.5f, 2.8f, 0.5f},
        SpeedCase{"FastLeftSlowedByATenth", -2.9f, 0.5f, -2.8f, 0.5f},
        SpeedCase{"FastDownSlowedByATenth", 1.0f, 1.5f, 1.0f, 1.4f},
        SpeedCase{"FastUpSlowedByATenth", 1.0f, -1.05f, 1.0f, -0.95f},
        SpeedCase{"SlightlyOverTheLimit", 1.3f, 0.2f, 1.2f, 0.2f}),
    [](const ::testing::TestParamInfo<SpeedCase>& info) { return std::string(info.param.name); });

// The minimums store the reals themselves, not something near them.
TEST_F(BallMotionTest, MinimumsStoreExactReals) {
  PosStruct& up = PutBall(0, 100.0f, 100.0f, -0.3f, -0.05f);
  PosStruct& down = PutBall(1, 100.0f, 150.0f, 0.0f, 0.0f);
  MoveBall();
  EXPECT_EQ(up.sx, -1.0f);
  EXPECT_EQ(up.sy, -0.1f);
  EXPECT_EQ(down.sx, 1.0f);
  EXPECT_EQ(down.sy, 0.1f);
  EXPECT_FALSE(std::signbit(down.sx));
}

struct DecayCase {
  const char* name;
  real sx, exSX;
  std::vector<real> want_sx;  // after each frame
};
std::ostream& operator<<(std::ostream& os, const DecayCase& c) { return os << c.name; }  // names a failure's case

class BallChargedShotDecay : public BallMotionTest, public ::testing::WithParamInterface<DecayCase> {};

TEST_P(BallChargedShotDecay, TakesExSXOffForTwoFramesThenOnlyTheSoftLimit) {
  const DecayCase& c = GetParam();
  PosStruct& b = PutBall(0, 160.0f, 100.0f, c.sx, 0.0f);
  b.exSX = c.exSX;
  b.count = 2;
  double x = b.x;
  for (size_t f = 0; f < c.want_sx.size(); ++f) {
    MoveBall();
    EXPECT_NEAR(b.sx, c.want_sx[f], 1e-5) << "frame " << f + 1;
    EXPECT_EQ(b.count, f < 2 ? 1 - static_cast<int>(f) : 0) << "frame " << f + 1;
    x += b.sx;
    EXPECT_NEAR(b.x, x, 1e-4) << "frame " << f + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ball, BallChargedShotDecay,
    ::testing::Values(DecayCase{"FullShotRight", 7.0f, 0.7f, {6.2f, 5.4f, 5.3f, 5.2f}},
                      DecayCase{"FullShotLeft", -7.0f, -0.7f, {-6.2f, -5.4f, -5.3f}},
                      DecayCase{"ShotOfSix", 6.0f, 0.6f, {5.3f, 4.6f, 4.5f}},
                      // A decay that takes the ball below the limit: only exSX, then nothing.
                      DecayCase{"ShortShot", 1.5f, 0.15f, {1.25f, 1.1f, 1.1f}}),
    [](const ::testing::TestParamInfo<DecayCase>& info) { return std::string(info.param.name); });

// ---- Walls -----------------------------------------------------------------------------------

struct WallCase {
  const char* name;
  real y, sy;
  real want_y;  // after the frame's move
  real want_sy;
  bool sound;
};
std::ostream& operator<<(std::ostream& os, const WallCase& c) { return os << c.name; }  // names a failure's case

class BallWalls : public BallMotionTest, public ::testing::WithParamInterface<WallCase> {};

TEST_P(BallWalls, BounceOnThePositionBeforeTheMove) {
  const WallCase& c = GetParam();
  PosStruct& b = PutBall(0, 100.0f, c.y, 1.0f, c.sy);
  MoveBall();
  EXPECT_FLOAT_EQ(b.y, c.want_y);
  EXPECT_FLOAT_EQ(b.sy, c.want_sy);
  EXPECT_EQ(CurrentMonoWave.which, c.sound ? 7 : kNoSound);
}

INSTANTIATE_TEST_SUITE_P(
    Ball, BallWalls,
    ::testing::Values(WallCase{"AboveTheTopPutOnIt", 21.5f, -0.5f, 23.5f, 0.5f, true},
                      WallCase{"JustAboveTheTop", 22.9f, -0.5f, 23.5f, 0.5f, true},
                      WallCase{"OnTheTopNoBounceYet", 23.0f, -0.5f, 22.5f, -0.5f, false},
                      // Already moving away: reversed all the same, towards the wall.
                      WallCase{"AboveTheTopMovingDown", 21.0f, 0.5f, 22.5f, -0.5f, true},
                      WallCase{"BelowTheBottomPutOnIt", 185.0f, 0.5f, 182.5f, -0.5f, true},
                      WallCase{"OnTheBottomNoBounceYet", 183.0f, 0.5f, 183.5f, 0.5f, false},
                      WallCase{"JustOverTheBottom", 183.1f, 0.5f, 182.5f, -0.5f, true}),
    [](const ::testing::TestParamInfo<WallCase>& info) { return std::string(info.param.name); });

TEST_F(BallMotionTest, BallWallBounceUsesTheBallsHeight) {
  PosStruct& b = PutBall(0, 100.0f, 180.0f, 1.0f, 0.5f);
  b.height = 8;  // bottom edge at 188, past the last row 187
  MoveBall();
  EXPECT_FLOAT_EQ(b.y, 179.0f - 0.5f);
  EXPECT_FLOAT_EQ(b.sy, -0.5f);
}

// ---- Steps and checks --------------------------------------------------------------------------

// A brick met on the first of two steps turns the ball round: the second step goes back and
// the rest of the speed, -0.8, follows without a check.
TEST_F(BallMotionTest, BallReversedByAHitFinishesItsStepsBackwards) {
  PosStruct& b = PutBall(0, 100.0f, 50.0f, 2.9f, 0.0f);
  PutBrick(0, 105, 48);
  MoveBall();
  EXPECT_EQ(Brick[0].alive, False);
  EXPECT_EQ(Player[0].score, 10u);
  EXPECT_FLOAT_EQ(b.sx, -2.8f);
  // Step 1 to 101 meets the brick, which puts the ball at 105 - 4 - 1 = 100; step 2 to 99.
  EXPECT_NEAR(b.x, 99.0 - 0.8, 1e-5);
  EXPECT_EQ(b.cx, b.x + 2.0f);
}

// The whole steps end at 102.5 (right edge 106.5); the rest takes the ball to 103.3, where it
// touches the brick at 107, but the rest is added unchecked.
TEST_F(BallMotionTest, BallRestOfTheSpeedIsNotChecked) {
  PosStruct& b = PutBall(0, 100.5f, 50.0f, 2.9f, 0.0f);
  PutBrick(0, 107, 48);
  MoveBall();
  EXPECT_EQ(Brick[0].alive, True);
  EXPECT_NEAR(b.x, 103.3, 1e-5);
  // The next frame's first step finds it.
  MoveBall();
  EXPECT_EQ(Brick[0].alive, False);
}

// A vertical speed of a whole pixel or more steps, and checks, too.
TEST_F(BallMotionTest, BallVerticalStepsAreCheckedToo) {
  PosStruct& b = PutBall(0, 100.0f, 60.0f, 1.0f, 1.0f);
  b.sy = 1.9f;                      // slowed to 1.8: one whole step down
  PutBrick(0, 99, 65);              // met by the vertical step (bottom edge 64 -> 65) alone
  MoveBall();
  EXPECT_EQ(Brick[0].alive, False);
  // Top face: put above the brick, turned up, and the rest -0.8 added.
  EXPECT_FLOAT_EQ(b.sy, -1.8f);
  EXPECT_NEAR(b.y, 65.0 - 4 - 1 - 0.8, 1e-5);
  EXPECT_EQ(b.cy, b.y + 2.0f);
}

// A released pulled-back paddle met on the first step fires the ball at 7: it goes on
// stepping up to the new whole speed in the same frame.
TEST_F(BallMotionTest, BallChargedShotStepsOnInTheSameFrame) {
  PlacePaddle(0, 45.0f, 100.0f);
  PosStruct& b = PutBall(0, 51.0f, 108.0f, -1.2f, 0.2f);
  MoveBall();
  EXPECT_EQ(Player[0].numHit, 1u);
  EXPECT_EQ(Player[0].numOfChargedShotsDone, 1u);
  EXPECT_EQ(Player[0].numOfSuperShotsDone, 1u);
  EXPECT_EQ(Player[0].x, 52.0f);
  EXPECT_EQ(b.sx, 7.0f);
  EXPECT_EQ(b.count, 2);  // the decay starts next frame
  // Put at 52 + 5 + 1 = 58 by the shot on step 1, then six more steps.
  EXPECT_EQ(b.x, 64.0f);
}

// ---- Temporary balls ---------------------------------------------------------------------------

struct TempCase {
  const char* name;
  std::vector<int> ttl;       // of the temporary balls in slots 2, 3, ...
  std::vector<int> survivors; // which of them remain, in slot order
};
std::ostream& operator<<(std::ostream& os, const TempCase& c) { return os << c.name; }  // names a failure's case

class BallTemporary : public BallMotionTest, public ::testing::WithParamInterface<TempCase> {};

TEST_P(BallTemporary, ExpiredBallsLeaveAndTheRestCloseUpAndMove) {
  const TempCase& c = GetParam();
  PutBall(0, 100.0f, 30.0f, 1.0f, 0.0f);
  PutBall(1, 200.0f, 30.0f, -1.0f, 0.0f);
  for (size_t k = 0; k < c.ttl.size(); ++k) {
    // Each temporary ball known by its row.
    PosStruct& b = PutBall(static_cast<int>(2 + k), 150.0f, static_cast<real>(50 + 20 * k), 1.0f, 0.0f);
    b.ttl = c.ttl[k];
  }
  MoveBall();
  ASSERT_EQ(Max.balls, 2 + static_cast<int>(c.survivors.size()));
  for (int n = 0; n < 2; ++n) {
    EXPECT_EQ(Ball[n].ttl, -1);
    EXPECT_NEAR(Ball[n].y, 30.1, 1e-5) << "match ball " << n;
  }
  for (size_t s = 0; s < c.survivors.size(); ++s) {
    const int k = c.survivors[s];
    const PosStruct& b = Ball[2 + s];
    EXPECT_NEAR(b.y, 50 + 20 * k + 0.1, 1e-4) << "slot " << 2 + s << " should hold temporary ball " << k;
    EXPECT_EQ(b.ttl, c.ttl[k] - 1) << "slot " << 2 + s;
    EXPECT_EQ(b.x, 151.0f) << "slot " << 2 + s << " moved once";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ball, BallTemporary,
    ::testing::Values(TempCase{"AllThreeExpireTogether", {1, 1, 1}, {}},
                      TempCase{"NextBallMovesUpAndStillMoves", {1, 9}, {1}},
                      TempCase{"GapInTheMiddleKeepsOrder", {9, 1, 5}, {0, 2}},
                      TempCase{"LastOneExpires", {3, 4, 1}, {0, 1}},
                      TempCase{"NoneExpire", {2, 500, 3}, {0, 1, 2}}),
    [](const ::testing::TestParamInfo<TempCase>& info) { return std::string(info.param.name); });

// A ttl of 0 or less is a permanent ball: never counted down, never removed.
TEST_F(BallMotionTest, BallPermanentWhateverItsTtl) {
  PutBall(0, 100.0f, 30.0f, 1.0f, 0.0f).ttl = 0;
  PutBall(1, 200.0f, 30.0f, 1.0f, 0.0f).ttl = -1;
  PutBall(2, 150.0f, 30.0f, 1.0f, 0.0f).ttl = -7;
  MoveBall();
  ASSERT_EQ(Max.balls, 3);
  EXPECT_EQ(Ball[0].ttl, 0);
  EXPECT_EQ(Ball[1].ttl, -1);
  EXPECT_EQ(Ball[2].ttl, -7);
}

// ---- Debug freeze ------------------------------------------------------------------------------

struct FreezeCase {
  const char* name;
  char debug;
  bool f5, f6;
  bool frozen0, frozen1;
};
std::ostream& operator<<(std::ostream& os, const FreezeCase& c) { return os << c.name; }  // names a failure's case

class BallFreeze : public BallMotionTest, public ::testing::WithParamInterface<FreezeCase> {};

TEST_P(BallFreeze, F5AndF6HoldTheMatchBallsInDebugMode) {
  const FreezeCase& c = GetParam();
  DebugVumo = c.debug;
  keys[63] = c.f5 ? 1 : 0;
  keys[64] = c.f6 ? 1 : 0;
  // Standing balls above the top wall, in a charged shot's decay, and counting down: a frozen
  // one is left exactly as it is.
  for (int n = 0; n < 3; ++n) {
    PosStruct& b = PutBall(n, 100.0f + 40 * n, 21.0f, 0.0f, 0.0f);
    b.count = 2;
    b.exSX = 0.5f;
    b.ttl = 5;
  }
  const bool frozen[3] = {c.frozen0, c.frozen1, false};
  MoveBall();
  ASSERT_EQ(Max.balls, 3);
  for (int n = 0; n < 3; ++n) {
    const PosStruct& b = Ball[n];
    if (frozen[n]) {
      EXPECT_EQ(b.x, 100.0f + 40 * n) << "ball " << n;
      EXPECT_EQ(b.y, 21.0f) << "ball " << n;
      EXPECT_EQ(b.sx, 0.0f) << "ball " << n;
      EXPECT_EQ(b.sy, 0.0f) << "ball " << n;
      EXPECT_EQ(b.count, 2) << "ball " << n;
      EXPECT_EQ(b.ttl, 5) << "ball " << n;
    } else {
      EXPECT_EQ(b.count, 1) << "ball " << n;
      EXPECT_EQ(b.ttl, 4) << "ball " << n;
      EXPECT_NEAR(b.y, 23.1, 1e-5) << "ball " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ball, BallFreeze,
    ::testing::Values(FreezeCase{"F5HoldsBall0", 1, true, false, true, false},
                      FreezeCase{"F6HoldsBall1", 1, false, true, false, true},
                      FreezeCase{"BothHeld", 1, true, true, true, true},
                      FreezeCase{"NoKeys", 1, false, false, false, false},
                      FreezeCase{"OnlyInDebugMode", 0, true, true, false, false}),
    [](const ::testing::TestParamInfo<FreezeCase>& info) { return std::string(info.param.name); });

}  // namespace
