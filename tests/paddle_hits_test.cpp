// Tests of paddle hits: the angle rule, the hand-over of a match ball (owner and colours),
// the push-out, charged and super shots, and the statistics and sounds of a touch.
// Depends on: tests/game_fixture.h, game/paddle_hits.h, game/state.h, screen/screen.h.
// Owns: no globals.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <string>

#include "game/paddle_hits.h"
#include "game/state.h"
#include "screen/screen.h"
#include "tests/game_fixture.h"

namespace {

using vumo_test::kNoSound;
using vumo_test::SilentEffects;

using Rgb = std::array<int, 3>;

Rgb Pal(int id) {
  char r, g, b;
  GetPal(static_cast<char>(id), &r, &g, &b);
  return {r, g, b};
}

// Both paddles at rest at mid height (left at 52, right at 262, 5 x 20, centres 54 and 264
// by 110), each palette entry of 240 to 255 a colour of its own.
class PaddleHitTest : public vumo_test::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    for (PosStruct& b : Ball) b = PosStruct{};
    for (PlayerInfoStruct& p : Player) p = PlayerInfoStruct{};
    Max = MaxStruct{};
    Max.player1Forward = 52;
    Max.player1Back = 45;
    Max.player2Forward = 262;
    Max.player2Back = 269;
    Max.playerSX = 0.18f;
    // Match setup's divisors: the hit stores its own before it uses them.
    BallsInfo = BallsInfoStruct{};
    BallsInfo.spdXInc = 8.0f;
    BallsInfo.spdYInc = 10.0f;
    Ctrls[0] = CtrlsStruct{30, 44, 58};
    Ctrls[1] = CtrlsStruct{72, 80, 77};
    PlacePaddle(0, 52.0f);
    PlacePaddle(1, 262.0f);
    for (int id = 240; id < 256; ++id) SetPal(static_cast<char>(id), static_cast<char>(id - 240), 20, static_cast<char>(63 - (id - 240)));
    SilentEffects();
    CurrentMonoWave.which = kNoSound;
  }

  static void PlacePaddle(int p, real x) {
    Player[p].x = x;
    Player[p].y = 100.0f;
    Player[p].width = 5;
    Player[p].height = 20;
    Player[p].cx = x + 2;
    Player[p].cy = 110.0f;
    Player[p].sx = 0.5f;  // grown by a pull-back
  }

  // A 4 x 4 ball in slot n whose centre is off rows from paddle p's centre, at its front face
  // (touching it by the inclusive bounds).
  static PosStruct& BallAtFront(int n, int p, real off, real sx, real sy) {
    PosStruct& b = Ball[n];
    b = PosStruct{};
    b.width = 4;
    b.height = 4;
    b.x = p == 0 ? Player[0].x + Player[0].width : Player[1].x - b.width;
    b.cy = Player[p].cy + off;
    b.y = b.cy - 2;
    b.cx = b.x + 2;
    b.sx = sx;
    b.sy = sy;
    b.ttl = n < 2 ? -1 : 500;
    b.type = 1 - p;
    if (Max.balls <= n) Max.balls = n + 1;
    return b;
  }
};

// ---- Angle rule ---------------------------------------------------------------------------

struct AngleCase {
  const char* name;
  int p;           // paddle
  real off;        // ball centre minus paddle centre, in rows
  real sy;         // incoming vertical speed
  real want_sx, want_sy;
};
std::ostream& operator<<(std::ostream& os, const AngleCase& c) { return os << c.name; }  // names a failure's case

class PaddleHitAngle : public PaddleHitTest, public ::testing::WithParamInterface<AngleCase> {};

TEST_P(PaddleHitAngle, DirectionComesFromWhereTheBallMetThePaddle) {
  const AngleCase& c = GetParam();
  PosStruct& b = BallAtFront(2, c.p, c.off, c.p == 0 ? -1.0f : 1.0f, c.sy);
  CheckIfHitPlayer();
  EXPECT_FLOAT_EQ(b.sx, c.want_sx);
  EXPECT_FLOAT_EQ(b.sy, c.want_sy);
  EXPECT_EQ(std::signbit(b.sy), std::signbit(c.want_sy));
  EXPECT_EQ(BallsInfo.spdXInc, 8.0f);
  EXPECT_EQ(BallsInfo.spdYInc, 18.0f);
  // Out in front of the face it met, speed pointing away from it.
  EXPECT_EQ(b.x, c.p == 0 ? 58.0f : 257.0f);
  EXPECT_EQ(Player[c.p].numHit, 1u);
  EXPECT_EQ(Player[1 - c.p].numHit, 0u);
  EXPECT_EQ(CurrentMonoWave.which, 2);
}

INSTANTIATE_TEST_SUITE_P(
    PaddleHit, PaddleHitAngle,
    ::testing::Values(
        AngleCase{"LeftBelowCentre", 0, 5.9f, 0.3f, 0.625f, 5.0f / 18},
        AngleCase{"LeftAboveCentre", 0, -5.9f, 0.3f, 0.625f, -5.0f / 18},
        AngleCase{"LeftBelowComingUp", 0, 5.9f, -0.3f, 0.625f, 5.0f / 18},
        AngleCase{"LeftOneRowBelow", 0, 1.0f, 0.3f, 0.125f, 1.0f / 18},
        AngleCase{"LeftEightRowsAbove", 0, -8.5f, 0.3f, 1.0f, -8.0f / 18},
        AngleCase{"LeftBottomEnd", 0, 12.0f, 0.3f, 1.5f, 12.0f / 18},
        AngleCase{"LeftTopEnd", 0, -12.0f, 0.3f, 1.5f, -12.0f / 18},
        AngleCase{"LeftNoVerticalSpeed", 0, 5.9f, 0.0f, 1.2f, 0.2f},
        AngleCase{"LeftNearCentreBelow", 0, 0.4f, 0.3f, 0.2f, 0.0f},
        AngleCase{"LeftNearCentreAbove", 0, -0.4f, 0.3f, 0.2f, -0.0f},
        AngleCase{"LeftDeadCentre", 0, 0.0f, 0.3f, 0.2f, 0.2f},
        AngleCase{"RightBelowCentre", 1, 5.9f, 0.3f, -0.625f, 5.0f / 18},
        AngleCase{"RightAboveCentre", 1, -11.5f, -0.3f, -1.375f, -11.0f / 18},
        AngleCase{"RightNearCentreAbove", 1, -0.4f, 0.3f, -0.2f, -0.0f},
        AngleCase{"RightDeadCentre", 1, 0.0f, 0.3f, -0.2f, 0.2f},
        AngleCase{"RightNoVerticalSpeed", 1, -3.0f, 0.0f, -1.2f, 0.2f}),
    [](const ::testing::TestParamInfo<AngleCase>& info) { return std::string(info.param.name); });

// A ball met 13 or more rows from the centre keeps its speed, owner and colour; put in
// front of the face still heading at it, its next step touches again.
TEST_F(PaddleHitTest, PaddleHitFarFromTheCentreKeepsSpeedOwnerAndColour) {
  PosStruct& b = BallAtFront(0, 0, 0.0f, -1.0f, 0.3f);
  b.height = 8;
  b.y = 94.0f;  // rows 94 to 102: touching, with the centre (as kept, y + 2) 14 rows up
  b.cy = 96.0f;
  const Rgb before = Pal(248);
  CheckIfHitPlayer();
  EXPECT_EQ(b.sx, -1.0f);
  EXPECT_EQ(b.sy, 0.3f);
  EXPECT_EQ(b.type, 1);
  EXPECT_EQ(Pal(248), before);
  EXPECT_EQ(b.x, 58.0f);
  EXPECT_EQ(Player[0].numHit, 1u);
  b.x = b.x - 1;
  CurrentMonoWave.which = kNoSound;
  CheckIfHitPlayer();
  EXPECT_EQ(Player[0].numHit, 2u);
  EXPECT_EQ(CurrentMonoWave.which, 2);
}

TEST_F(PaddleHitTest, PaddleHitNothingWithoutATouch) {
  // One column short of the left paddle's face, one row past the bottom of the right one.
  PosStruct& a = BallAtFront(0, 0, 0.0f, -1.0f, 0.3f);
  a.x = 57.5f;
  PosStruct& b = BallAtFront(1, 1, 0.0f, 1.0f, 0.3f);
  b.y = 120.5f;
  CheckIfHitPlayer();
  EXPECT_EQ(a.sx, -1.0f);
  EXPECT_EQ(b.sx, 1.0f);
  EXPECT_EQ(Player[0].numHit + Player[1].numHit, 0u);
  EXPECT_EQ(CurrentMonoWave.which, kNoSound);
}

// ---- Owner and colours ----------------------------------------------------------------------

struct HandOverCase {
  const char* name;
  int n, p;
  bool handed_over;
};
std::ostream& operator<<(std::ostream& os, const HandOverCase& c) { return os << c.name; }  // names a failure's case

class PaddleHitHandOver : public PaddleHitTest, public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(PaddleHitHandOver, MatchBallsTakeTheHittersColoursAndOwner) {
  const HandOverCase& c = GetParam();
  std::array<Rgb, 8> before;
  for (int k = 0; k < 8; ++k) before[k] = Pal(248 + k);
  PosStruct& b = BallAtFront(c.n, c.p, 3.0f, c.p == 0 ? -1.0f : 1.0f, 0.3f);
  CheckIfHitPlayer();
  EXPECT_EQ(b.type, c.handed_over ? c.p : 1 - c.p);
  for (int k = 0; k < 8; ++k) {
    const int ball = k / 4;
    const Rgb want = c.handed_over && ball == c.n ? Pal(240 + 4 * c.p + k % 4) : before[k];
    EXPECT_EQ(Pal(248 + k), want) << "palette entry " << 248 + k;
  }
}

INSTANTIATE_TEST_SUITE_P(PaddleHit, PaddleHitHandOver,
                         ::testing::Values(HandOverCase{"Ball0ByTheRightPaddle", 0, 1, true},
                                           HandOverCase{"Ball0ByTheLeftPaddle", 0, 0, true},
                                           HandOverCase{"Ball1ByTheLeftPaddle", 1, 0, true},
                                           HandOverCase{"Ball1ByTheRightPaddle", 1, 1, true},
                                           HandOverCase{"TemporaryBallKeepsItsOwner", 2, 1, false}),
                         [](const ::testing::TestParamInfo<HandOverCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- Push-out -------------------------------------------------------------------------------

struct PushCase {
  const char* name;
  int p;
  real x, y;       // the ball's corner
  real want_x, want_sx;
};
std::ostream& operator<<(std::ostream& os, const PushCase& c) { return os << c.name; }  // names a failure's case

class PaddleHitPushOut : public PaddleHitTest, public ::testing::WithParamInterface<PushCase> {};

TEST_P(PaddleHitPushOut, BallLeavesThePaddleOnTheSideItCameFrom) {
  const PushCase& c = GetParam();
  PosStruct& b = BallAtFront(2, c.p, 0.0f, 0.0f, 0.3f);
  b.x = c.x;
  b.y = c.y;
  b.cx = c.x + 2;
  b.cy = c.y + 2;
  CheckIfHitPlayer();
  EXPECT_EQ(Player[c.p].numHit, 1u);
  EXPECT_EQ(b.x, c.want_x);
  EXPECT_FLOAT_EQ(b.sx, c.want_sx);
}

// At row 113 the ball's centre is 5 rows below the paddle's: the angle gives |sx| 0.625; at
// rows 120 and 96 it is 12 rows off: 1.5.
INSTANTIATE_TEST_SUITE_P(
    PaddleHit, PaddleHitPushOut,
    ::testing::Values(
        PushCase{"LeftFront", 0, 56.0f, 113.0f, 58.0f, 0.625f},
        // Behind the left paddle: put behind it and turned round, towards its own goal.
        PushCase{"BehindLeft", 0, 49.0f, 113.0f, 47.0f, -0.625f},
        // Only the paddle's bottom edge met: not beside it, so pushed to the front.
        PushCase{"BehindLeftOnlyEdgesMeet", 0, 49.0f, 120.0f, 58.0f, 1.5f},
        PushCase{"RightFront", 1, 259.0f, 113.0f, 257.0f, -0.625f},
        PushCase{"BehindRight", 1, 265.0f, 113.0f, 268.0f, 0.625f},
        PushCase{"BehindRightOnlyEdgesMeet", 1, 265.0f, 96.0f, 257.0f, -1.5f}),
    [](const ::testing::TestParamInfo<PushCase>& info) { return std::string(info.param.name); });

// ---- Charged and super shots ------------------------------------------------------------------

struct ShotCase {
  const char* name;
  int p;
  real paddle_x;
  bool held;      // the charge key still down
  int n;          // the ball's slot
  bool charged, super_shot;
  real want_sx, want_exSX;
  real want_x;    // the ball's
};
std::ostream& operator<<(std::ostream& os, const ShotCase& c) { return os << c.name; }  // names a failure's case

class PaddleHitChargedShot : public PaddleHitTest, public ::testing::WithParamInterface<ShotCase> {};

TEST_P(PaddleHitChargedShot, PulledBackPaddleLetGoFiresTheBall) {
  const ShotCase& c = GetParam();
  PlacePaddle(c.p, c.paddle_x);
  keys[Ctrls[c.p].charge] = c.held ? 1 : 0;
  PosStruct& b = BallAtFront(c.n, c.p, 5.0f, c.p == 0 ? -1.0f : 1.0f, 0.3f);
  CheckIfHitPlayer();
  PlayerInfoStruct& pl = Player[c.p];
  EXPECT_EQ(pl.numHit, 1u);
  EXPECT_EQ(pl.numOfChargedShotsDone, c.charged ? 1u : 0u);
  EXPECT_EQ(pl.numOfSuperShotsDone, c.super_shot ? 1u : 0u);
  EXPECT_NEAR(b.sx, c.want_sx, 1e-5);
  EXPECT_NEAR(b.exSX, c.want_exSX, 1e-6);
  EXPECT_FLOAT_EQ(b.sy, 5.0f / 18);  // as the angle left it
  EXPECT_EQ(b.count, c.charged ? 2 : 0);
  EXPECT_EQ(b.x, c.want_x);
  const real rest = c.p == 0 ? 52.0f : 262.0f;
  EXPECT_EQ(pl.x, c.charged ? rest : c.paddle_x);
  EXPECT_EQ(pl.sx, c.charged ? 0.18f : 0.5f);
  EXPECT_EQ(pl.cx, c.paddle_x + 2);  // recentred by the next paddle move, not here
  EXPECT_EQ(CurrentMonoWave.which, c.charged ? 8 : 2);
}

INSTANTIATE_TEST_SUITE_P(
    PaddleHit, PaddleHitChargedShot,
    ::testing::Values(
        ShotCase{"LeftFullPull", 0, 45.0f, false, 0, true, true, 7.0f, 0.7f, 58.0f},
        ShotCase{"LeftSuperAtTheMargin", 0, 47.0f, false, 0, true, true, 5.0f, 0.5f, 58.0f},
        ShotCase{"LeftSuperNearlyAllTheWay", 0, 46.96f, false, 0, true, true, 5.04f, 0.504f, 58.0f},
        ShotCase{"LeftChargedOnly", 0, 47.6f, false, 0, true, false, 4.4f, 0.44f, 58.0f},
        ShotCase{"LeftJustPastTheMargin", 0, 47.01f, false, 1, true, false, 4.99f, 0.499f, 58.0f},
        ShotCase{"LeftTemporaryBallToo", 0, 50.0f, false, 2, true, false, 2.0f, 0.2f, 58.0f},
        // The charge still held: an ordinary return, the paddle stays back.
        ShotCase{"LeftChargeHeld", 0, 45.0f, true, 0, false, false, 0.625f, 0.0f, 51.0f},
        ShotCase{"LeftAtRest", 0, 52.0f, false, 0, false, false, 0.625f, 0.0f, 58.0f},
        ShotCase{"RightFullPull", 1, 269.0f, false, 1, true, true, -7.0f, -0.7f, 257.0f},
        ShotCase{"RightSuperAtTheMargin", 1, 267.0f, false, 1, true, true, -5.0f, -0.5f, 257.0f},
        ShotCase{"RightChargedOnly", 1, 266.9f, false, 1, true, false, -4.9f, -0.49f, 257.0f},
        ShotCase{"RightChargeHeld", 1, 269.0f, true, 1, false, false, -0.625f, 0.0f, 264.0f},
        ShotCase{"RightAtRest", 1, 262.0f, false, 1, false, false, -0.625f, 0.0f, 257.0f}),
    [](const ::testing::TestParamInfo<ShotCase>& info) { return std::string(info.param.name); });

// A ball that got behind a pulled-back paddle is pushed behind it, but the shot still fires
// it forward from the paddle's rest position.
TEST_F(PaddleHitTest, PaddleHitChargedShotAfterPushOutFromBehind) {
  PlacePaddle(0, 45.0f);
  PosStruct& b = BallAtFront(0, 0, 5.0f, -1.0f, 0.3f);
  b.x = 42.0f;  // right edge 46, behind the centre 47
  b.cx = 44.0f;
  CheckIfHitPlayer();
  EXPECT_EQ(Player[0].numOfChargedShotsDone, 1u);
  EXPECT_EQ(b.sx, 7.0f);
  EXPECT_EQ(b.x, 58.0f);
}

// Every live ball is tested against both paddles in one call; balls past Max.balls are not.
TEST_F(PaddleHitTest, PaddleHitEveryLiveBallAgainstBothPaddles) {
  BallAtFront(0, 0, 2.0f, -1.0f, 0.3f);
  BallAtFront(1, 1, 2.0f, 1.0f, 0.3f);
  BallAtFront(2, 0, -4.0f, -1.0f, 0.3f);
  PosStruct& dead = BallAtFront(3, 1, 2.0f, 1.0f, 0.3f);
  Max.balls = 3;
  CheckIfHitPlayer();
  EXPECT_EQ(Player[0].numHit, 2u);
  EXPECT_EQ(Player[1].numHit, 1u);
  EXPECT_EQ(dead.sx, 1.0f);
  EXPECT_EQ(Ball[0].type, 0);
  EXPECT_EQ(Ball[1].type, 1);
}

}  // namespace
