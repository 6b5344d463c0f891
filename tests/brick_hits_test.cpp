// Tests of brick hits: goal-brick scores, wear, erasing, bounces, push-out and missed balls;
// ordinary bricks' face tests, scores and erasing, one brick per ball per call.
// Depends on: tests/game_fixture.h, game/brick_hits.h, game/state.h, screen/screen.h,
// screen/sprites.h. Owns: no globals.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "game/brick_hits.h"
#include "game/state.h"
#include "screen/screen.h"
#include "screen/sprites.h"
#include "tests/game_fixture.h"

namespace {

using vumo_test::kNoSound;
using vumo_test::SilentEffects;

constexpr uint8_t kField = 33;     // what Vaddr2 holds before a test
constexpr uint8_t kErased = 70;    // the playfield colour a removed brick is painted in

// Goal columns of three bricks each (4 x 5, a row apart): the left one at x 46 (bricks 0 to
// 2), the right one at x 269 (bricks 3 to 5), rows 25, 31 and 37. Sprites "GOAL BRICK",
// "BRICK 1" and "BRICK 2" of shapes of their own, so that an erase shows which was used.
class BrickHitTest : public vumo_test::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    vumo_test::ClearField();
    Max.goalBricks = 6;
    for (int g = 0; g < 6; ++g) PutGoalBrick(g, g < 3 ? 46 : 269, 25 + 6 * (g % 3));
    BuildSprites();
    std::memset(Vaddr2, kField, kVaddr2Bytes);
    SilentEffects();
    CurrentMonoWave.which = kNoSound;
  }
  void TearDown() override {
    FreeSpriteList(SpriteHead);
    SpriteHead = Sprite = nullptr;
    GameTest::TearDown();
  }

  static void PutGoalBrick(int g, int x, int y) { GoalBrick[g] = BrickStruct{static_cast<boolean>(3), 0, x, y, x + 2, y + 2, 0, 4, 5}; }

  // An ordinary 9 x 11 brick.
  static BrickStruct& PutBrick(int i, int x, int y) {
    Brick[i] = BrickStruct{True, 1, x, y, x + 4, y + 5, 0, 9, 11};
    if (Max.bricks <= i) Max.bricks = i + 1;
    return Brick[i];
  }

  static PosStruct& PutBall(int n, real x, real y, real sx, real sy, int type) {
    PosStruct& b = vumo_test::PlaceBall(n, x, y, sx, sy);
    b.type = type;
    if (Max.balls <= n) Max.balls = n + 1;
    return b;
  }

  static void AddEntry(SpriteList* cur, int w, int h, const char* name, uint8_t seed) {
    if (*cur == nullptr) {
      ASSERT_TRUE(InitSpriteList(w, h, cur));
      SpriteHead = *cur;
    } else {
      ASSERT_TRUE(AddToSpriteList(w, h, cur));
    }
    std::strncpy((*cur)->info, name, kSpriteNameBytes - 1);
    // Transparent wherever (row + column + seed) is a multiple of 3.
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) (*cur)->data[r * w + c] = (r + c + seed) % 3 ? 9 : 0;
  }

  static void BuildSprites() {
    SpriteList cur = nullptr;
    AddEntry(&cur, 4, 4, "THE BALL", 0);
    AddEntry(&cur, 4, 5, "GOAL BRICK", 1);
    AddEntry(&cur, 9, 11, "BRICK 1", 2);
    AddEntry(&cur, 9, 11, "BRICK 2", 0);
    Sprite = SpriteHead;
  }

  // Vaddr2 as it should be: the field with the entry's shape erased at each corner given.
  static ::testing::AssertionResult ErasedOnly(const char* entry, const std::vector<std::pair<int, int>>& at) {
    std::vector<uint8_t> want(kVaddr2Bytes, kField);
    SpriteList s = nullptr;
    for (SpriteList n = SpriteHead; n; n = n->next)
      if (std::strcmp(n->info, entry) == 0) s = n;
    for (const auto& [x, y] : at)
      for (uint32_t r = 0; r < s->height; ++r)
        for (uint32_t c = 0; c < s->width; ++c)
          if (s->data[r * s->width + c]) want[(y + r) * 320 + (x - 1 + c)] = kErased;
    return vumo_test::SameBytes(
        0, kVaddr2Bytes, [](long i) { return static_cast<uint8_t>(Vaddr2[i]); }, [&](long i) { return want[i]; });
  }
};

// ---- Goal bricks: scores and wear ------------------------------------------------------------

struct GoalScoreCase {
  const char* name;
  int type;          // the ball's owner
  int g;             // the brick hit, at its side face from the field
  int alive;         // hits it had left
  unsigned score0, score1;
  int stat_player;   // whose goalBricksHit or goalBricksKilled counts it: the ball's half
};
std::ostream& operator<<(std::ostream& os, const GoalScoreCase& c) { return os << c.name; }  // names a failure's case

class BrickHitGoalScore : public BrickHitTest, public ::testing::WithParamInterface<GoalScoreCase> {};

TEST_P(BrickHitGoalScore, OpponentsColumnScoresByWear) {
  const GoalScoreCase& c = GetParam();
  GoalBrick[c.g].alive = static_cast<boolean>(c.alive);
  const bool right = c.g >= 3;
  PutBall(0, right ? 265.0f : 50.0f, static_cast<real>(GoalBrick[c.g].y + 1), right ? 1.0f : -1.0f, 0.3f, c.type);
  CheckIfHitBrick();
  EXPECT_EQ(Player[0].score, c.score0);
  EXPECT_EQ(Player[1].score, c.score1);
  EXPECT_EQ(GoalBrick[c.g].alive, c.alive - 1);
  const bool killed = c.alive == 1;
  EXPECT_EQ(Player[c.stat_player].goalBricksKilled, killed ? 1u : 0u);
  EXPECT_EQ(Player[c.stat_player].goalBricksHit, killed ? 0u : 1u);
  EXPECT_EQ(Player[1 - c.stat_player].goalBricksKilled + Player[1 - c.stat_player].goalBricksHit, 0u);
  if (killed) {
    EXPECT_TRUE(ErasedOnly("GOAL BRICK", {{GoalBrick[c.g].x, GoalBrick[c.g].y}}));
  } else {
    EXPECT_TRUE(ErasedOnly("GOAL BRICK", {}));
  }
  EXPECT_EQ(CurrentMonoWave.which, 1);
}

INSTANTIATE_TEST_SUITE_P(
    BrickHit, BrickHitGoalScore,
    ::testing::Values(GoalScoreCase{"RightFreshByLeftPlayer", 0, 4, 3, 15, 0, 1},
                      GoalScoreCase{"RightWornByLeftPlayer", 0, 4, 2, 40, 0, 1},
                      GoalScoreCase{"RightLastHitByLeftPlayer", 0, 4, 1, 100, 0, 1},
                      GoalScoreCase{"RightOwnColumnScoresNothing", 1, 5, 3, 0, 0, 1},
                      GoalScoreCase{"RightOwnColumnLastHit", 1, 3, 1, 0, 0, 1},
                      GoalScoreCase{"LeftFreshByRightPlayer", 1, 1, 3, 0, 15, 0},
                      GoalScoreCase{"LeftLastHitByRightPlayer", 1, 0, 1, 0, 100, 0},
                      GoalScoreCase{"LeftOwnColumnScoresNothing", 0, 2, 2, 0, 0, 0}),
    [](const ::testing::TestParamInfo<GoalScoreCase>& info) { return std::string(info.param.name); });

// Three hits on a fresh brick: 15, 40 and 100, the brick erased with the third only.
TEST_F(BrickHitTest, BrickHitGoalBrickTakesThreeHits) {
  const unsigned want[3] = {15, 55, 155};
  for (int hit = 0; hit < 3; ++hit) {
    PutBall(0, 265.0f, 32.0f, 1.0f, 0.3f, 0);
    CheckIfHitBrick();
    EXPECT_EQ(Player[0].score, want[hit]) << "hit " << hit + 1;
    EXPECT_EQ(GoalBrick[4].alive, 2 - hit) << "hit " << hit + 1;
  }
  EXPECT_TRUE(ErasedOnly("GOAL BRICK", {{269, 31}}));
  EXPECT_EQ(Player[1].goalBricksHit, 2u);
  EXPECT_EQ(Player[1].goalBricksKilled, 1u);
  EXPECT_EQ(Player[1].numMissed, 3u);
  // Gone: a ball there now passes.
  PosStruct& b = PutBall(0, 265.0f, 32.0f, 1.0f, 0.3f, 0);
  CurrentMonoWave.which = kNoSound;
  CheckIfHitBrick();
  EXPECT_EQ(b.x, 265.0f);
  EXPECT_EQ(b.sx, 1.0f);
  EXPECT_EQ(Player[0].score, 155u);
  EXPECT_EQ(CurrentMonoWave.which, kNoSound);
}

// ---- Goal bricks: bounce, push-out and the missed ball ------------------------------------------

struct GoalBounceCase {
  const char* name;
  real x, y, sx, sy;
  real want_x, want_y, want_sx, want_sy;
  unsigned missed0, missed1;
};
std::ostream& operator<<(std::ostream& os, const GoalBounceCase& c) { return os << c.name; }  // names a failure's case

class BrickHitGoalBounce : public BrickHitTest, public ::testing::WithParamInterface<GoalBounceCase> {};

TEST_P(BrickHitGoalBounce, BallIsSentOutInFrontOfTheColumn) {
  const GoalBounceCase& c = GetParam();
  PosStruct& b = PutBall(0, c.x, c.y, c.sx, c.sy, 0);
  CheckIfHitBrick();
  EXPECT_EQ(b.x, c.want_x);
  EXPECT_FLOAT_EQ(b.y, c.want_y);
  EXPECT_EQ(b.sx, c.want_sx);
  EXPECT_EQ(b.sy, c.want_sy);
  EXPECT_EQ(Player[0].numMissed, c.missed0);
  EXPECT_EQ(Player[1].numMissed, c.missed1);
  int hits = 0;
  for (int g = 0; g < 6; ++g) hits += 3 - GoalBrick[g].alive;
  EXPECT_EQ(hits, 1);
}

// The left column's bricks span columns 46 to 50, the right one's 269 to 273; the bricks
// of each span rows 25 to 30, 31 to 36 and 37 to 42.
INSTANTIATE_TEST_SUITE_P(
    BrickHit, BrickHitGoalBounce,
    ::testing::Values(
        GoalBounceCase{"LeftSideFace", 50.0f, 32.0f, -1.0f, 0.3f, 51.0f, 32.0f, 1.0f, 0.3f, 1, 0},
        GoalBounceCase{"LeftSideNearlyTwoPixelsIn", 48.1f, 32.0f, -1.0f, 0.3f, 51.0f, 32.0f, 1.0f, 0.3f, 1, 0},
        // Off the top of the column: the direction it came in is kept, a miss of the other player.
        GoalBounceCase{"LeftTopFace", 47.0f, 21.0f, -1.0f, 0.5f, 51.0f, 20.5f, -1.0f, -0.5f, 0, 1},
        // Off the bottom of the middle brick; it touches the brick below too, which the
        // push-out saves.
        GoalBounceCase{"LeftBottomFace", 47.0f, 36.0f, -1.0f, -0.5f, 51.0f, 36.5f, -1.0f, 0.5f, 0, 1},
        GoalBounceCase{"LeftInside", 44.0f, 33.0f, -1.0f, 0.5f, 51.0f, 33.0f, 1.0f, -0.5f, 1, 0},
        GoalBounceCase{"RightSideFace", 265.0f, 32.0f, 1.0f, 0.3f, 264.0f, 32.0f, -1.0f, 0.3f, 0, 1},
        GoalBounceCase{"RightTopFace", 270.0f, 21.0f, 1.0f, 0.5f, 264.0f, 20.5f, 1.0f, -0.5f, 1, 0},
        GoalBounceCase{"RightInside", 271.0f, 33.0f, 1.0f, 0.5f, 264.0f, 33.0f, -1.0f, -0.5f, 0, 1}),
    [](const ::testing::TestParamInfo<GoalBounceCase>& info) { return std::string(info.param.name); });

// A ball across two bricks of a column hits the first; the push-out takes it clear of the
// second, which the same scan then does not touch.
TEST_F(BrickHitTest, BrickHitGoalColumnOneHitPerPushOut) {
  PutBall(0, 50.0f, 28.0f, -1.0f, 0.3f, 1);  // rows 28 to 32: bricks 0 and 1
  CheckIfHitBrick();
  EXPECT_EQ(GoalBrick[0].alive, 2);
  EXPECT_EQ(GoalBrick[1].alive, 3);
  EXPECT_EQ(Player[1].score, 15u);
}

TEST_F(BrickHitTest, BrickHitDestroyedGoalBrickIsPassedThrough) {
  GoalBrick[1].alive = False;
  PosStruct& b = PutBall(0, 50.0f, 32.0f, -1.0f, 0.3f, 1);
  CheckIfHitBrick();
  EXPECT_EQ(b.x, 50.0f);
  EXPECT_EQ(b.sx, -1.0f);
  EXPECT_EQ(Player[0].numMissed + Player[1].numMissed + Player[1].score, 0u);
  EXPECT_EQ(CurrentMonoWave.which, kNoSound);
}

// ---- Ordinary bricks: faces --------------------------------------------------------------------

struct FaceCase {
  const char* name;
  real x, y, sx, sy;
  int type;
  real want_x, want_y, want_sx, want_sy;
};
std::ostream& operator<<(std::ostream& os, const FaceCase& c) { return os << c.name; }  // names a failure's case

class BrickHitFace : public BrickHitTest, public ::testing::WithParamInterface<FaceCase> {};

TEST_P(BrickHitFace, FaceMetDecidesTheBounce) {
  const FaceCase& c = GetParam();
  PutBrick(0, 103, 23);  // columns 103 to 112, rows 23 to 34, centre (107, 28)
  PosStruct& b = PutBall(0, c.x, c.y, c.sx, c.sy, c.type);
  CheckIfHitBrick();
  EXPECT_FLOAT_EQ(b.x, c.want_x);
  EXPECT_FLOAT_EQ(b.y, c.want_y);
  EXPECT_EQ(b.sx, c.want_sx);
  EXPECT_EQ(b.sy, c.want_sy);
  EXPECT_EQ(b.cx, c.x + 2);  // the motion recentres it at its next step
  EXPECT_EQ(Brick[0].alive, False);
  EXPECT_EQ(Player[c.type].score, 10u);
  EXPECT_EQ(Player[c.type].stdBricksHit, 1u);
  EXPECT_EQ(Player[1 - c.type].score + Player[1 - c.type].stdBricksHit, 0u);
  // Erased in the shape of "BRICK 1", whatever the brick's own look.
  EXPECT_TRUE(ErasedOnly("BRICK 1", {{103, 23}}));
  EXPECT_EQ(CurrentMonoWave.which, 0);
}

INSTANTIATE_TEST_SUITE_P(
    BrickHit, BrickHitFace,
    ::testing::Values(
        FaceCase{"LeftSide", 99.5f, 26.0f, 1.0f, 0.3f, 0, 98.0f, 26.0f, -1.0f, 0.3f},
        FaceCase{"LeftSideNearlyTwoPixelsIn", 100.9f, 26.0f, 1.0f, 0.3f, 1, 98.0f, 26.0f, -1.0f, 0.3f},
        FaceCase{"RightSide", 111.2f, 26.0f, -1.0f, -0.3f, 0, 113.0f, 26.0f, 1.0f, -0.3f},
        // Three pixels in from the side, one from the top: the top face.
        FaceCase{"TopThreeInFromTheSide", 102.0f, 20.0f, 1.0f, 0.3f, 1, 102.0f, 18.0f, 1.0f, -0.3f},
        FaceCase{"TwoPixelsInIsNoLongerTheSide", 101.0f, 20.5f, 1.0f, 0.3f, 0, 101.0f, 18.0f, 1.0f, -0.3f},
        FaceCase{"Bottom", 105.0f, 33.0f, 1.0f, -0.3f, 0, 105.0f, 35.0f, 1.0f, 0.3f},
        FaceCase{"Inside", 105.0f, 27.0f, 1.0f, 0.5f, 1, 104.0f, 26.5f, -1.0f, -0.5f}),
    [](const ::testing::TestParamInfo<FaceCase>& info) { return std::string(info.param.name); });

// ---- Ordinary bricks: one per ball per call ------------------------------------------------------

// A ball across two bricks removes only the lower-indexed one, here the lower brick on
// screen; the bounce off its top leaves the ball on the other, gone at the next call.
TEST_F(BrickHitTest, BrickHitOneBrickPerBallPerCall) {
  PutBrick(0, 103, 34);
  PutBrick(1, 103, 23);
  PosStruct& b = PutBall(0, 105.0f, 31.0f, 1.0f, 0.3f, 0);  // rows 31 to 35
  CheckIfHitBrick();
  EXPECT_EQ(Brick[0].alive, False);
  EXPECT_EQ(Brick[1].alive, True);
  EXPECT_EQ(Player[0].score, 10u);
  EXPECT_EQ(b.y, 29.0f);
  EXPECT_EQ(b.sy, -0.3f);
  CheckIfHitBrick();
  EXPECT_EQ(Brick[1].alive, False);
  EXPECT_EQ(Player[0].score, 20u);
}

TEST_F(BrickHitTest, BrickHitSecondBallFindsTheBrickGone) {
  PutBrick(0, 103, 23);
  PutBall(0, 105.0f, 20.0f, 1.0f, 0.3f, 0);
  PosStruct& second = PutBall(1, 105.0f, 33.0f, 1.0f, -0.3f, 1);
  CheckIfHitBrick();
  EXPECT_EQ(Player[0].stdBricksHit, 1u);
  EXPECT_EQ(Player[1].stdBricksHit, 0u);
  EXPECT_EQ(second.y, 33.0f);
  EXPECT_EQ(second.sy, -0.3f);
}

// The limit is per ball: two balls on two bricks both hit in the same call. Slots past
// Max.bricks are never hit, even standing.
TEST_F(BrickHitTest, BrickHitEachBallItsOwnBrick) {
  PutBrick(0, 103, 23);
  PutBrick(1, 103, 100);
  Brick[2] = Brick[1];
  Brick[2].x = 150;
  Max.bricks = 2;
  PutBall(0, 105.0f, 20.0f, 1.0f, 0.3f, 0);
  PutBall(1, 105.0f, 97.0f, 1.0f, 0.3f, 1);
  PutBall(2, 152.0f, 97.0f, 1.0f, 0.3f, 1);
  CheckIfHitBrick();
  EXPECT_EQ(Brick[0].alive, False);
  EXPECT_EQ(Brick[1].alive, False);
  EXPECT_EQ(Brick[2].alive, True);
  EXPECT_EQ(Player[0].score, 10u);
  EXPECT_EQ(Player[1].score, 10u);
  EXPECT_TRUE(ErasedOnly("BRICK 1", {{103, 23}, {103, 100}}));
}

// Which brick a ball hits when several stand near it: always the lowest-numbered one it
// touches, wherever the bricks stand and however wide, edges that only meet included.
struct NearCase {
  const char* name;
  struct At {
    int x, y, width;
  } bricks[3];
  int count;
  real ball_x, ball_y;  // a 4 x 4 ball
  int hit;              // the brick that goes, or -1
};
std::ostream& operator<<(std::ostream& os, const NearCase& c) { return os << c.name; }  // names a failure's case

class BrickHitNear : public BrickHitTest, public ::testing::WithParamInterface<NearCase> {};

TEST_P(BrickHitNear, LowestNumberedTouchedBrickGoes) {
  const NearCase& c = GetParam();
  for (int i = 0; i < c.count; ++i) {
    PutBrick(i, c.bricks[i].x, c.bricks[i].y).width = c.bricks[i].width;
  }
  PutBall(0, c.ball_x, c.ball_y, 1.0f, 0.3f, 0);
  CheckIfHitBrick();
  for (int i = 0; i < c.count; ++i) EXPECT_EQ(Brick[i].alive, i == c.hit ? False : True) << "brick " << i;
}

INSTANTIATE_TEST_SUITE_P(
    BrickHit, BrickHitNear,
    ::testing::Values(
        NearCase{"the lower number further right", {{108, 50, 9}, {100, 50, 9}, {200, 50, 9}}, 3, 104.0f, 52.0f, 0},
        NearCase{"a wide brick reaching from far left", {{200, 50, 9}, {20, 50, 80}, {110, 50, 9}}, 3, 99.0f, 52.0f, 1},
        NearCase{"right edge meets a left edge", {{150, 50, 9}, {104, 50, 9}, {0, 0, 9}}, 3, 100.0f, 52.0f, 1},
        NearCase{"a pixel short of the left edge", {{105, 50, 9}, {0, 0, 9}, {0, 0, 9}}, 1, 100.0f, 52.0f, -1},
        NearCase{"left edge meets a right edge", {{0, 0, 9}, {91, 50, 9}, {0, 0, 9}}, 2, 100.0f, 52.0f, 1},
        NearCase{"the right column, another row", {{100, 80, 9}, {100, 50, 9}, {0, 0, 9}}, 2, 102.0f, 52.0f, 1},
        NearCase{"a brick far off the screen", {{-(1 << 23), 50, 9}, {100, 50, 9}, {0, 0, 9}}, 2, 102.0f, 52.0f, 1},
        NearCase{"a ball far off the screen", {{100, 50, 9}, {0, 0, 9}, {0, 0, 9}}, 1, 3.0e9f, 52.0f, -1}));

// A brick that moves, or one more brick counted, is seen at the next call.
TEST_F(BrickHitTest, BrickHitBricksMovedOrAddedAreSeen) {
  PutBrick(0, 200, 50);
  PutBall(0, 102.0f, 52.0f, 1.0f, 0.3f, 0);
  CheckIfHitBrick();
  ASSERT_EQ(Brick[0].alive, True);
  Brick[0].x = 100;
  CheckIfHitBrick();
  EXPECT_EQ(Brick[0].alive, False);

  PutBall(0, 152.0f, 52.0f, 1.0f, 0.3f, 0);
  CheckIfHitBrick();
  PutBrick(1, 150, 50);  // Max.bricks becomes 2
  CheckIfHitBrick();
  EXPECT_EQ(Brick[1].alive, False);
}

}  // namespace
