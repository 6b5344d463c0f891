// Match setup on the real sprite file the build makes, and the catalogue check that start-up
// runs on a sprite file before any match is set up.
// Depends on: tests/game_fixture.h, game/ (setup, match, catalogue, state),
// screen/sprites.h, platform/dos.h (srand). Owns: no globals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "game/catalogue.h"
#include "game/match.h"
#include "game/setup.h"
#include "game/state.h"
#include "platform/dos.h"
#include "screen/sprites.h"
#include "tests/game_fixture.h"

namespace {

// The game's sprite file as the build wrote it, as the game's list for one test.
class SetupTest : public vumo_test::SpriteFileTest {
 protected:
  // Takes the first entry whose info matches, walking from SpriteHead. A missing name records a
  // test failure and gives null, which W, H and the case lambdas dereference at once, so callers
  // must pass names the list holds.
  static SpriteList Entry(const char* name) {
    for (SpriteList s = SpriteHead; s; s = s->next)
      if (std::strcmp(s->info, name) == 0) return s;
    ADD_FAILURE() << "no " << name;
    return nullptr;
  }
  // The sprite fields are unsigned; the cast to int keeps sums such as 267 - pw - bw - 2 in signed
  // arithmetic.
  static int W(const char* name) { return static_cast<int>(Entry(name)->width); }
  static int H(const char* name) { return static_cast<int>(Entry(name)->height); }

  // Box overlap with the edges included: a brick that ends at x 153 still counts as touching a
  // hole that starts at x 153. With > in place of >= the brick field test would disagree over
  // bricks that only share an edge.
  static bool Touching(const BrickStruct& b, const SpecialStruct& h) {
    return b.x + b.width >= h.x && h.x + h.width >= b.x && b.y + b.height >= h.y && h.y + h.height >= b.y;
  }
};

TEST_F(SetupTest, LimitsPaddlesAndBallsStartEveryMatchTheSame) {
  srand(1);
  ResetOrvo();
  const int pw = W("BLUE PADDLE"), ph = H("BLUE PADDLE"), bw = W("THE BALL"), bh = H("THE BALL");
  struct Value {
    const char* what;
    double got, want;
  };
  // Goes through double parameters because Value's braces would refuse a run-time int such as 267
  // - pw as a narrowing conversion.
  auto V = [](const char* what, double got, double want) { return Value{what, got, want}; };
  // Centres are checked with each half rounded down by itself: heights of 7 and 5 give 3 + 2 = 5,
  // not (7 + 5) / 2 = 6. Joining the divisions would change the expected values for odd sizes.
  const Value values[] = {
      V("Max.balls", Max.balls, 2),
      V("Max.bricks", Max.bricks, 180),
      V("Max.goalBricks", Max.goalBricks, 54),
      V("Max.ballBlobs", Max.ballBlobs, 1),
      V("Max.playerHealth", Max.playerHealth, 150),
      V("Max.player1Forward", Max.player1Forward, 52),
      V("Max.player1Back", Max.player1Back, 45),
      // Player 2 rests as far from the right edge as player 1 from the left.
      V("Max.player2Forward", Max.player2Forward, 267 - pw),
      V("Max.player2Back", Max.player2Back, 267 - pw + 7),
      V("Max.playerSX", Max.playerSX, 0.18f),
      V("Player[0].x", Player[0].x, 52),
      V("Player[1].x", Player[1].x, 267 - pw),
      V("Player[1].y", Player[1].y, 100),
      V("Player[0].cy", Player[0].cy, 100 + ph / 2),
      V("Player[1].cx", Player[1].cx, 267 - pw + pw / 2),
      V("Player[0].health", Player[0].health, 150),
      V("Ball[0].x", Ball[0].x, 52 + bw + 2),
      V("Ball[0].y", Ball[0].y, 100 + ph / 2),
      V("Ball[0].cx", Ball[0].cx, 52 + bw + 2 + bw / 2),
      V("Ball[1].x", Ball[1].x, 267 - pw - bw - 2),
      V("Ball[1].cy", Ball[1].cy, 100 + ph / 2 + bh / 2),
      V("Ball[0].sx", Ball[0].sx, 1.2f),
      V("Ball[1].sx", Ball[1].sx, -1.2f),
      V("Ball[1].sy", Ball[1].sy, 0.2f),
      V("Ball[0].ttl", Ball[0].ttl, -1),
      V("Ball[1].type", Ball[1].type, 1),
      V("BallsInfo.spdXInc", BallsInfo.spdXInc, 8),
      V("Goal[1].x", Goal[1].x, 318 - W("GOOF BALL")),
      V("BlackHole.ex", BlackHole.ex, -5),
      V("HappyHouse.typeofs", HappyHouse.typeofs, 8),
  };
  // The comparison is exact, so the wanted speeds need their f suffix: 0.18f widened to double is
  // not the same number as 0.18.
  for (const Value& v : values) EXPECT_EQ(v.got, v.want) << v.what;
  EXPECT_STREQ(Player[0].name, "PLAYER 1");
  EXPECT_STREQ(Player[1].name, "PLAYER 2");
}

// Brick i stands in column i / 15 and row i % 15, 12 columns of 15 making the 180. With bricks of
// 9 x 11 the field is 108 x 165, and the hole lands at x 103 + 54 - 4 = 153, y 23 + 82 - 4 = 101.
TEST_F(SetupTest, BrickFieldIsLaidOutColumnByColumnWithAGapUnderTheBlackHole) {
  srand(7);
  ResetOrvo();
  const int w = W("BRICK 1"), h = H("BRICK 1");
  struct Where {
    int index, x, y;
  };
  const Where corners[] = {
      {0, 103, 23},                    // top left
      {14, 103, 23 + 14 * h},          // bottom left
      {15, 103 + w, 23},               // top of the second column
      {179, 103 + 11 * w, 23 + 14 * h},  // bottom right
  };
  for (const Where& c : corners) {
    EXPECT_EQ(Brick[c.index].x, c.x) << c.index;
    EXPECT_EQ(Brick[c.index].y, c.y) << c.index;
    EXPECT_EQ(Brick[c.index].cx, c.x + w / 2) << c.index;
  }
  EXPECT_EQ(BricksInfo.endX, 103 + 12 * w);
  EXPECT_EQ(BricksInfo.totalHeight, 15 * h);
  // The hole sits at the field's centre less 4, and takes exactly the bricks it touches.
  EXPECT_EQ(BlackHole.x, 103 + 6 * w - 4);
  EXPECT_EQ(BlackHole.y, 23 + (15 * h) / 2 - 4);
  int cleared = 0;
  for (int i = 0; i < kBricks; ++i) {
    SCOPED_TRACE(i);
    // The array has room for kBricks, but a match uses the first Max.bricks; the slots after them
    // must not read as alive, and have no position to check.
    if (i >= Max.bricks) {
      EXPECT_NE(Brick[i].alive, True);
      continue;
    }
    // Holds both ways: a brick under the hole must be gone, and a brick clear of it must still
    // stand.
    EXPECT_EQ(Brick[i].alive == False, Touching(Brick[i], BlackHole));
    if (Brick[i].alive == False) ++cleared;
    EXPECT_GE(Brick[i].type, 0);
    EXPECT_LT(Brick[i].type, 6);
  }
  // Guards the loop above against passing on a hole that touches nothing, or on one that swallows
  // too much of the field.
  EXPECT_GT(cleared, 0);
  EXPECT_LT(cleared, 9);
}

// The first 27 goal bricks are the left column and the next 27 the right one, so 27 + i is the
// partner of i in the same row. Rows are one pixel apart, hence the step of h + 1.
TEST_F(SetupTest, GoalBrickColumnsMirrorEachOther) {
  ResetOrvo();
  const int w = W("GOAL BRICK"), h = H("GOAL BRICK");
  for (int i = 0; i < 27; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(GoalBrick[i].x, 40);
    EXPECT_EQ(GoalBrick[27 + i].x, 279 - w);
    EXPECT_EQ(GoalBrick[i].y, 25 + i * (h + 1));
    EXPECT_EQ(GoalBrick[27 + i].y, GoalBrick[i].y);
    EXPECT_EQ(GoalBrick[i].alive, 3);
    EXPECT_EQ(GoalBrick[27 + i].alive, 3);
    EXPECT_EQ(GoalBrick[i].height, h);
  }
  // The lowest goal brick ends above the playfield's bottom edge.
  EXPECT_LT(GoalBrick[26].y + h, Border.maxY);
}

TEST_F(SetupTest, HiddenSpecialsKeepAwayFromTheMiddleAndEachOther) {
  // Being further than kNearBy on one axis is enough: two specials may share a column if they are
  // far apart in height.
  auto apart = [](const SpecialStruct& s, int px, int py) {
    return std::abs(s.cx - px) > kNearBy || std::abs(s.cy - py) > kNearBy;
  };
  auto inField = [](const SpecialStruct& s) {
    return s.x >= BricksInfo.startX && s.x + s.width <= BricksInfo.endX && s.y >= BricksInfo.startY &&
           s.y + s.height <= BricksInfo.endY;
  };
  // The places are drawn at random, so one seed would prove little; the trace names the seed that
  // fails.
  for (unsigned seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE(seed);
    srand(seed);
    ResetOrvo();
    EXPECT_TRUE(apart(BallBlob, 160, 100));
    EXPECT_TRUE(apart(HappyHouse, 160, 100));
    EXPECT_TRUE(apart(HappyHouse, BallBlob.cx, BallBlob.cy));
    EXPECT_TRUE(apart(JukeBox, 160, 100));
    EXPECT_TRUE(apart(JukeBox, BallBlob.cx, BallBlob.cy));
    EXPECT_TRUE(apart(JukeBox, HappyHouse.cx, HappyHouse.cy));
    EXPECT_TRUE(inField(BallBlob));
    EXPECT_TRUE(inField(HappyHouse));
    EXPECT_TRUE(inField(JukeBox));
    for (int z = 0; z < 4; ++z) {
      EXPECT_GE(Zoom[z].x, BricksInfo.startX);
      EXPECT_LE(Zoom[z].x, BricksInfo.startX + 98);
      EXPECT_EQ(Zoom[z].type, z < 2 ? 0 : 1);
    }
    // EXPECT lets the loop run on, so this stops at the first bad seed instead of repeating the
    // failure for the rest.
    if (HasFailure()) return;
  }
}

TEST_F(SetupTest, ASecondMatchKeepsTheRulesAndTheSidesButNotTheBricks) {
  srand(3);
  ResetOrvo();
  // Copies taken after the first reset are the yardstick for the second. Player 2 is not compared
  // whole, because the ai settings changed below have to survive.
  const MaxStruct max = Max;
  const PosStruct ball0 = Ball[0];
  const PlayerInfoStruct p1 = Player[0];
  std::vector<char> looks;
  for (int i = 0; i < Max.bricks; ++i) looks.push_back(Brick[i].type);

  // A match played: the state moves on, the players' settings change in the menus.
  Player[0].health = -5;
  Player[0].score = 90000;
  Player[0].numHit = 12;
  Player[0].y = 30;
  Player[1].ai = True;
  Player[1].aiLevel = 2;
  Ball[0].x = 300;
  Max.balls = 5;
  Brick[20].alive = False;
  GoalBrick[3].alive = static_cast<boolean>(1);
  ResetOrvo();

  EXPECT_EQ(std::memcmp(&Max, &max, sizeof max), 0);
  EXPECT_EQ(std::memcmp(&Ball[0], &ball0, sizeof ball0), 0);
  EXPECT_EQ(std::memcmp(&Player[0], &p1, sizeof p1), 0);
  EXPECT_EQ(Player[1].ai, True);
  EXPECT_EQ(Player[1].aiLevel, 2);
  // Brick 20 is column 1, row 5, at x 112, y 78 with 9 x 11 bricks; it ends at x 121, short of the
  // hole at 153, so it comes back alive.
  EXPECT_EQ(Brick[20].alive, Touching(Brick[20], BlackHole) ? False : True);
  EXPECT_EQ(GoalBrick[3].alive, 3);
  // There is no srand before the second reset, so the random sequence runs on. Six types drawn
  // evenly would change about 150 of the 180 bricks; reseeding with 3 would be expected to repeat
  // the first layout and fail here.
  int changed = 0;
  for (int i = 0; i < Max.bricks; ++i) changed += Brick[i].type != looks[static_cast<size_t>(i)];
  EXPECT_GT(changed, 100);
}

TEST_F(SetupTest, CatalogueCheckPassesTheBuiltFileAndRefusesBrokenOnes) {
  // Starts with text in it, so the empty string expected after a pass shows that the check cleared
  // the message itself.
  char message[kCatalogueMessageBytes] = "untouched";
  EXPECT_TRUE(CheckCatalogue(SpriteHead, message));
  EXPECT_STREQ(message, "");

  // Each case breaks the list in place and mends it again.
  struct Case {
    const char* what;
    std::function<void()> breakIt, mend;
    const char* message;
  };
  // Writes over the name in place, so the new name must fit in info. The mend looks the entry up
  // by its new name, with the arguments swapped.
  auto rename = [](const char* from, const char* to) { std::strcpy(Entry(from)->info, to); };
  uint32_t saved = 0;
  // One saved value serves all the cases, which works because each is mended before the next is
  // broken.
  auto set = [&saved](uint32_t* side, uint32_t value) {
    saved = *side;
    *side = value;
  };
  // A ball box whose frames run into the end of the file: the real one renamed, and a
  // short run of its own appended after the last entry.
  SpriteList last = SpriteHead;
  while (last->next) last = last->next;
  // The real entry is renamed first so that the short run is the sole BALL BLOB. It returns
  // nothing because ASSERT_TRUE leaves by a plain return.
  auto appendShortRun = [last]() {
    std::strcpy(Entry("BALL BLOB")->info, "OLD BLOB");
    SpriteList s = last;
    for (const char* name : {"BALL BLOB", "FRAME 1", "FRAME 2"}) {
      ASSERT_TRUE(AddToSpriteList(16, 16, &s));
      std::strcpy(s->info, name);
    }
  };
  // The link is cleared after the free, as the next check walks the list to its end and would
  // otherwise step into freed entries.
  auto removeShortRun = [last]() {
    FreeSpriteList(last->next);
    last->next = nullptr;
    std::strcpy(Entry("OLD BLOB")->info, "BALL BLOB");
  };
  // Sizes sit right on the limits: 108, 165 and 187 are already refused. The juke box at 120 is
  // lower than the field's 165, so it gets past that limit and meets the rule about a clear place.
  const Case cases[] = {
      {"a name missing", [&] { rename("MR. HAPPY", "MR. SAD"); }, [&] { rename("MR. SAD", "MR. HAPPY"); },
       "no entry \"MR. HAPPY\""},
      {"a sign missing", [&] { rename("HOSPITAL READY", "HOSPITAL"); },
       [&] { rename("HOSPITAL", "HOSPITAL READY"); }, "no entry \"HOSPITAL READY\""},
      {"a ball box as wide as the field", [&] { set(&Entry("BALL BLOB")->width, 108); },
       [&] { Entry("BALL BLOB")->width = saved; },
       "\"BALL BLOB\" is 108 x 16: it must be narrower than the brick field (108) and lower (165)"},
      {"a happy house as high as the field", [&] { set(&Entry("HAPPY HOUSE")->height, 165); },
       [&] { Entry("HAPPY HOUSE")->height = saved; },
       "\"HAPPY HOUSE\" is 18 x 165: it must be narrower than the brick field (108) and lower (165)"},
      {"a juke box too big to place clear of the others", [&] { set(&Entry("JUKE BOX")->height, 120); },
       [&] { Entry("JUKE BOX")->height = saved; },
       "\"JUKE BOX\" is 8 x 120: too big to find a clear place in the brick field (108 x 165)"},
      {"a brick without a size", [&] { set(&Entry("BRICK 1")->width, 0); },
       [&] { Entry("BRICK 1")->width = saved; }, "\"BRICK 1\" is 0 x 11: a brick needs a size"},
      {"a zoom too tall", [&] { set(&Entry("ZOOM LEFT 1")->height, 187); },
       [&] { Entry("ZOOM LEFT 1")->height = saved; },
       "\"ZOOM LEFT 1\" is 187 high: a zoom must be less than 187 high"},
      {"the ball box's frames cut short", appendShortRun, removeShortRun,
       "\"BALL BLOB\" needs 9 entries after it, the file has 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.breakIt();
    // Reset for each case, so a message left by the case before cannot pass for this one's.
    std::strcpy(message, "untouched");
    EXPECT_FALSE(CheckCatalogue(SpriteHead, message));
    EXPECT_STREQ(message, c.message);
    c.mend();
    // Proves that the mend worked, so that the next case fails for its own reason alone.
    EXPECT_TRUE(CheckCatalogue(SpriteHead, message));
  }
}

}  // namespace
