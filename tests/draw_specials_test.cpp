// The playfield's drawing on the real sprite file: bricks and goal bricks by their state,
// the ball box, the happy house's animation and the black hole's sign (which also decides
// what a hit releases); and the frame around them: the picture of a new match, the copy
// and erase, the debug keys F11 and F12, the pacing, and the blink of a multi-ball's ball
// in its last frames as the machine shows it.
// Depends on: tests/game_fixture.h, game/draw.h, game/state.h, game/match.h, screen/blit.h, screen/,
// input/timer.h, platform/dos.h. Owns: no globals.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/draw.h"
#include "game/state.h"
#include "input/keyboard.h"
#include "input/timer.h"
#include "base/colours.h"
#include "game/match.h"
#include "main/orvo.h"
#include "screen/blit.h"
#include "platform/dos.h"
#include "screen/fonts.h"
#include "screen/screen.h"
#include "screen/sprites.h"
#include "tests/game_fixture.h"

namespace {


constexpr uint8_t kField = 70;  // the playfield's background

// The game's sprite file as the build wrote it, as the game's list for one test, and a
// clean playfield in Vaddr2.
class DrawTest : public vumo_test::SpriteFileTest {
 protected:
  void SetUp() override {
    SpriteFileTest::SetUp();
    if (HasFatalFailure()) return;
    std::memset(Vaddr2, kField, kVaddr2Bytes);
    Max = MaxStruct{};
    Max.ballBlobs = 1;
    BallBlob = SpecialStruct{};
    BallBlob.x = 120;
    BallBlob.y = 40;
    HappyHouse = SpecialStruct{};
    HappyHouse.x = 180;
    HappyHouse.y = 140;
    BlackHole = SpecialStruct{};
    BlackHole.x = 153;
    BlackHole.y = 101;
    BlackHole.ex = -5;
  }

  // Entry n after the named one.
  static SpriteList Entry(const char* name, int n = 0) {
    SpriteList s = SpriteHead;
    while (s && std::strcmp(s->info, name) != 0) s = s->next;
    for (int k = 0; k < n && s; ++k) s = s->next;
    if (!s) ADD_FAILURE() << "no entry " << n << " of " << name;
    return s;
  }

  static uint8_t At(const char* buffer, int x, int y) { return static_cast<uint8_t>(buffer[320 * y + x]); }

  // The picture lies at (x, y) of buffer: its opaque pixels there, starting one column left.
  static ::testing::AssertionResult Shows(const char* buffer, SpriteList s, int x, int y) {
    for (uint32_t j = 0; j < s->height; ++j)
      for (uint32_t k = 0; k < s->width; ++k) {
        const uint8_t want = s->data[j * s->width + k];
        const int px = x - 1 + static_cast<int>(k), py = y + static_cast<int>(j);
        if (want && At(buffer, px, py) != want)
          return ::testing::AssertionFailure() << s->info << ": (" << px << "," << py << ") is "
                                               << int{At(buffer, px, py)} << ", not " << int{want};
      }
    return ::testing::AssertionSuccess();
  }

  // Nothing but the background in the w x h rectangle of a picture drawn at (x, y).
  static ::testing::AssertionResult Empty(const char* buffer, int x, int y, int w, int h) {
    for (int j = 0; j < h; ++j)
      for (int k = 0; k < w; ++k)
        if (At(buffer, x - 1 + k, y + j) != kField)
          return ::testing::AssertionFailure() << "(" << x - 1 + k << "," << y + j << ") is "
                                               << int{At(buffer, x - 1 + k, y + j)};
    return ::testing::AssertionSuccess();
  }
};

TEST_F(DrawTest, BricksAreDrawnByTheirLookOnlyWhileStandingAndGoalBricksByHitsLeft) {
  struct BrickCase {
    int alive, type;
    int look;  // entry of "BRICK 1" drawn, or -1 for none
  };
  const BrickCase bricks[] = {{1, 0, 0}, {1, 3, 3}, {1, 5, 5}, {0, 2, -1}, {2, 1, -1}, {255, 4, -1}};
  Max.bricks = 6;
  for (int i = 0; i < 6; ++i) {
    Brick[i] = BrickStruct{};
    Brick[i].alive = static_cast<boolean>(bricks[i].alive);
    Brick[i].type = static_cast<char>(bricks[i].type);
    Brick[i].x = 103 + 20 * i;
    Brick[i].y = 30;
  }
  // Past Max.bricks nothing is drawn, standing or not.
  Brick[6] = Brick[0];
  Brick[6].x = 103;
  Brick[6].y = 60;
  struct GoalCase {
    int alive;
    const char* look;  // what a goal brick with these hits left shows, or null
  };
  const GoalCase goals[] = {{3, "GOAL BRICK 3"}, {2, "GOAL BRICK 2"}, {1, "GOAL BRICK"}, {0, nullptr}};
  Max.goalBricks = 4;
  for (int i = 0; i < 4; ++i) {
    GoalBrick[i] = BrickStruct{};
    GoalBrick[i].alive = static_cast<boolean>(goals[i].alive);
    GoalBrick[i].x = 40;
    GoalBrick[i].y = 25 + 6 * i;
  }

  DrawBricks(Vaddr2);

  const int w = static_cast<int>(Entry("BRICK 1")->width), h = static_cast<int>(Entry("BRICK 1")->height);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(testing::Message() << "alive " << bricks[i].alive << " type " << bricks[i].type);
    if (bricks[i].look < 0) {
      EXPECT_TRUE(Empty(Vaddr2, Brick[i].x, Brick[i].y, w, h));
    } else {
      EXPECT_TRUE(Shows(Vaddr2, Entry("BRICK 1", bricks[i].look), Brick[i].x, Brick[i].y));
    }
  }
  EXPECT_TRUE(Empty(Vaddr2, 103, 60, w, h));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(testing::Message() << "goal brick with " << goals[i].alive << " hits left");
    if (goals[i].look) {
      EXPECT_TRUE(Shows(Vaddr2, Entry(goals[i].look), 40, GoalBrick[i].y));
    } else {
      EXPECT_TRUE(Empty(Vaddr2, 40, GoalBrick[i].y, 4, 5));
    }
  }
}

TEST_F(DrawTest, BrickLooksWithHolesAndBricksPastTheBufferAreDrawnLikeAnyPicture) {
  // The field's looks are copied row by row when they have no transparent pixel; a look
  // with one keeps the background there, and nothing is written outside the buffer.
  SpriteList look = Entry("BRICK 1", 2);
  const uint8_t kept = look->data[10];
  look->data[10] = 0;  // row 1, column 1
  vumo_test::GuardedBuffer buffer(kFrameBytes);
  std::memset(buffer.data(), kField, kFrameBytes);
  Max.bricks = 2;
  Max.goalBricks = 1;
  Brick[0] = BrickStruct{True, 2, 150, 60, 0, 0, 0, 9, 11};
  Brick[1] = BrickStruct{True, 0, 316, 195, 0, 0, 0, 9, 11};  // rows 195 to 205, columns 315 to 323
  GoalBrick[0] = BrickStruct{static_cast<boolean>(3), 0, 2, 198, 0, 0, 0, 4, 5};
  DrawBricks(buffer.data());
  look->data[10] = kept;
  EXPECT_EQ(At(buffer.data(), 150, 61), kField);
  look->data[10] = 0;
  EXPECT_TRUE(Shows(buffer.data(), look, 150, 60));
  look->data[10] = kept;
  for (long i = buffer.first(); i < 0; ++i) ASSERT_EQ(buffer.at(i), vumo_test::kSentinel) << i;
  for (long i = kFrameBytes; i < buffer.end(); ++i) ASSERT_EQ(buffer.at(i), vumo_test::kSentinel) << i;
  // What fits is drawn: the first rows of both, the brick's ends running into the next row.
  SpriteList brick = Entry("BRICK 1");
  EXPECT_EQ(At(buffer.data(), 315, 195), brick->data[0]);
  EXPECT_EQ(At(buffer.data(), 0, 196), brick->data[5]);
  EXPECT_EQ(At(buffer.data(), 1, 198), Entry("GOAL BRICK 3")->data[0]);
}

TEST_F(DrawTest, BallBoxShowsItsStateUnlessThereIsNone) {
  const int w = static_cast<int>(Entry("BALL BLOB")->width), h = static_cast<int>(Entry("BALL BLOB")->height);
  struct Case {
    int type, ballBlobs;
    int look;  // entry of "BALL BLOB", or -1 for nothing
  };
  const Case cases[] = {{0, 1, 0}, {1, 1, 1}, {4, 1, 4}, {8, 1, 8}, {9, 1, 9},
                        {9, 0, -1}, {10, 1, -1}, {-1, 1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.type << ", boxes " << c.ballBlobs);
    std::memset(Vaddr2, kField, kFrameBytes);
    BallBlob.type = c.type;
    Max.ballBlobs = c.ballBlobs;
    DrawSpecials(Vaddr2);
    if (c.look < 0) {
      EXPECT_TRUE(Empty(Vaddr2, BallBlob.x, BallBlob.y, w, h));
    } else {
      EXPECT_TRUE(Shows(Vaddr2, Entry("BALL BLOB", c.look), BallBlob.x, BallBlob.y));
    }
  }
}

TEST_F(DrawTest, SpecialsGoWhereAskedButTheHouseTurnsInTheVirtualScreen) {
  std::vector<char> other(kVaddr2Bytes, static_cast<char>(kField));
  BallBlob.type = 3;
  HappyHouse.type = 1;
  HappyHouse.typeofs = 1;
  DrawSpecials(other.data());
  EXPECT_TRUE(Shows(other.data(), Entry("BALL BLOB", 3), BallBlob.x, BallBlob.y));
  EXPECT_TRUE(Shows(other.data(), Entry("THE BLACK HOLE"), BlackHole.x, BlackHole.y));
  EXPECT_TRUE(Shows(Vaddr2, Entry("HAPPY HOUSE", 1), HappyHouse.x, HappyHouse.y));
  EXPECT_TRUE(Empty(Vaddr2, BallBlob.x, BallBlob.y, 16, 16));
  EXPECT_TRUE(Empty(other.data(), HappyHouse.x, HappyHouse.y, 18, 16));
}

TEST_F(DrawTest, HappyHouseTurnsEveryTypeFramesWhileIdle) {
  // A fresh house: its first step comes after 8 frames, with frame 1, over frame 0.
  HappyHouse.type = 8;
  HappyHouse.typeofs = 8;
  HappyHouse.ex = 0;
  DrawSprite(HappyHouse.x, HappyHouse.y, Entry("HAPPY HOUSE"), Vaddr2);
  for (int f = 1; f < 8; ++f) {
    DrawSpecials(Vaddr2);
    EXPECT_EQ(HappyHouse.ex, 0) << "frame " << f;
    EXPECT_EQ(HappyHouse.typeofs, 8 - f);
  }
  EXPECT_TRUE(Shows(Vaddr2, Entry("HAPPY HOUSE"), HappyHouse.x, HappyHouse.y));
  DrawSpecials(Vaddr2);
  EXPECT_EQ(HappyHouse.ex, 1);
  EXPECT_EQ(HappyHouse.typeofs, 8);
  SpriteList now = Entry("HAPPY HOUSE", 1), old = Entry("HAPPY HOUSE");
  EXPECT_TRUE(Shows(Vaddr2, now, HappyHouse.x, HappyHouse.y));
  // What only the old frame covered is background again.
  for (uint32_t j = 0; j < old->height; ++j)
    for (uint32_t k = 0; k < old->width; ++k)
      if (old->data[j * old->width + k] && !now->data[j * now->width + k]) {
        EXPECT_EQ(At(Vaddr2, HappyHouse.x - 1 + static_cast<int>(k), HappyHouse.y + static_cast<int>(j)), kField);
      }

  // How the frame moves over 9 frames: every frame with one hit left, not at all otherwise.
  struct Case {
    int type, ex;
    int exAfter9;
  };
  const Case cases[] = {
      {1, 0, 1},    // 1, 2, 3, 0, 1, 2, 3, 0, 1
      {1, 3, 0},    // wraps from 3 to 0 first
      {3, 0, 3},    // a step every third frame
      {0, 2, 2},    // no hits left to count: still
      {8, 98, 98},  // the happy men are out
      {8, 99, 99},  // activated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", frame " << c.ex);
    HappyHouse.type = c.type;
    HappyHouse.typeofs = c.type;
    HappyHouse.ex = c.ex;
    for (int f = 0; f < 9; ++f) DrawSpecials(Vaddr2);
    EXPECT_EQ(HappyHouse.ex, c.exAfter9);
    if (c.type == 0 || c.ex > 90) {
      EXPECT_EQ(HappyHouse.typeofs, c.type);
    }
  }
}

TEST_F(DrawTest, BlackHoleSignSaysWhatAHitReleases) {
  auto drawn = [&](const char* sign) { return Shows(Vaddr2, Entry(sign), BlackHole.x, BlackHole.y); };
  // One release ready, or none: the sign follows, and the choice needs no luck.
  struct Case {
    int box, houseEx, typeBefore;
    const char* sign;
    int typeAfter;
  };
  const Case cases[] = {
      {0, 0, 0, "THE BLACK HOLE", 0},
      {9, 98, 1, "THE BLACK HOLE", 1},  // nothing ready: the type is left as it was
      {8, 0, 0, "BALL BLOB READY", 1},
      {8, 98, 2, "BALL BLOB READY", 1},
      {3, 99, 0, "HOSPITAL READY", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sign);
    BallBlob.type = c.box;
    HappyHouse.ex = c.houseEx;
    BlackHole.type = c.typeBefore;
    BlackHole.ex = -5;
    srand(42);
    DrawSpecials(Vaddr2);
    EXPECT_TRUE(drawn(c.sign));
    EXPECT_EQ(BlackHole.type, c.typeAfter);
    EXPECT_EQ(BlackHole.ex, -5);
    srand(42);
    const int untouched = rand();
    srand(42);
    DrawSpecials(Vaddr2);
    EXPECT_EQ(rand(), untouched) << "no random number taken";
  }

  // Both ready: rand() % 9 picks the sign; 8 offers both, for longer.
  BallBlob.type = 8;
  HappyHouse.ex = 99;
  struct Pick {
    int r;
    const char* sign;
    int type, ex;
  };
  const Pick picks[] = {{0, "BALL BLOB READY", 1, 15}, {6, "BALL BLOB READY", 1, 15},
                        {1, "HOSPITAL READY", 2, 15},  {7, "HOSPITAL READY", 2, 15},
                        {8, "BALL BLOB AND HOSPITAL READY", 3, 50}};
  for (const Pick& p : picks) {
    SCOPED_TRACE(testing::Message() << "r = " << p.r);
    unsigned seed = 0;
    for (;; ++seed) {
      srand(seed);
      if (rand() % 9 == p.r) break;
    }
    srand(seed);
    BlackHole.ex = -5;  // a new match: the first frame with both ready chooses at once
    BlackHole.type = 0;
    DrawSpecials(Vaddr2);
    EXPECT_TRUE(drawn(p.sign));
    EXPECT_EQ(BlackHole.type, p.type);
    EXPECT_EQ(BlackHole.ex, p.ex);
    // The sign stands until its count runs out, then a new one is chosen.
    for (int f = 1; f < p.ex; ++f) {
      DrawSpecials(Vaddr2);
      ASSERT_EQ(BlackHole.type, p.type) << "frame " << f;
      ASSERT_EQ(BlackHole.ex, p.ex - f);
    }
    EXPECT_TRUE(drawn(p.sign));
    srand(seed + 1000);
    const int next = rand() % 9;
    srand(seed + 1000);
    DrawSpecials(Vaddr2);
    EXPECT_EQ(BlackHole.ex, next == 8 ? 50 : 15);
    EXPECT_EQ(BlackHole.type, next == 8 ? 3 : next % 2 == 0 ? 1 : 2);
  }

  // Both ready again while an old count still runs and nothing is offered: a sign at once.
  BlackHole.type = 0;
  BlackHole.ex = 7;
  DrawSpecials(Vaddr2);
  EXPECT_GE(BlackHole.type, 1);
  EXPECT_LE(BlackHole.type, 3);
  EXPECT_TRUE(drawn(BlackHole.type == 1   ? "BALL BLOB READY"
                    : BlackHole.type == 2 ? "HOSPITAL READY"
                                          : "BALL BLOB AND HOSPITAL READY"));
}

// ---- The frame ------------------------------------------------------------------------

// A test front end that keeps what the machine showed at every retrace.
class ShowingHost : public vumo_test::TestHost {
 public:
  void Present(pc::Machine& m) override {
    TestHost::Present(m);
    shown.emplace_back(SegA000, SegA000 + kFrameBytes);
  }
  std::vector<std::vector<char>> shown;
};

// A match set up on the real files, the timer running, one frame at a time.
class FrameTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    auto host = std::make_unique<ShowingHost>();
    host_ = host.get();
    pc::Machine::Replace(std::make_unique<pc::Machine>(pc::MachineConfig{}, std::move(host)));
    ASSERT_TRUE(LoadSolidFont(VUMO_DATA_DIR "/std.fnt", &StdFont));
    ASSERT_TRUE(LoadSolidFont(VUMO_DATA_DIR "/tiny.fnt", &TinyFont));
    DebugVumo = 1;
    InitMode13h();
    SetVideoAddr(Vaddr2, SegA000);
    srand(5);
    ResetOrvo();
    DrawGameScreen();
    InitTimer(&Timer_Rtn, kTimerHz);
  }
  void TearDown() override {
    KillTimer();
    for (SolidFont* f : {&StdFont, &TinyFont}) {
      FreeSpriteList(f->head);
      *f = SolidFont{};
    }
    DrawTest::TearDown();
  }
  ShowingHost& shown() { return *host_; }

 private:
  ShowingHost* host_ = nullptr;
};

TEST_F(FrameTest, NewMatchPictureHoldsOnlyTheBlackHoleAndTheHealthBars) {
  SpriteList hole = Entry("THE BLACK HOLE");
  EXPECT_TRUE(Shows(Vaddr2, hole, BlackHole.x, BlackHole.y));
  for (int y = 0; y <= 188; ++y)
    for (int x = 0; x < 320; ++x) {
      const bool inHole = x >= BlackHole.x - 1 && x < BlackHole.x - 1 + 8 && y >= BlackHole.y && y < BlackHole.y + 8;
      if (!inHole && At(Vaddr2, x, y) != kField) {
        ADD_FAILURE() << "(" << x << "," << y << ") is " << int{At(Vaddr2, x, y)};
        return;
      }
    }
  EXPECT_NE(At(Vaddr2, 1, 194), kField);   // player 1's bar
  EXPECT_NE(At(Vaddr2, 318, 194), kField); // player 2's bar
}

TEST_F(FrameTest, FrameShowsEverythingThenPaintsTheMovingPicturesAway) {
  const int p1x = static_cast<int>(Player[0].x), p1y = static_cast<int>(Player[0].y);
  const int b0x = static_cast<int>(Ball[0].x), b0y = static_cast<int>(Ball[0].y);
  MainGameLoop();
  EXPECT_TRUE(Shows(SegA000, Entry("BLUE PADDLE"), p1x, p1y));
  EXPECT_TRUE(Shows(SegA000, Entry("BLUE PADDLE", 1), static_cast<int>(Player[1].x), static_cast<int>(Player[1].y)));
  EXPECT_TRUE(Shows(SegA000, Entry("THE BALL"), b0x, b0y));
  EXPECT_TRUE(Shows(SegA000, Entry("GOAL BRICK 3"), GoalBrick[0].x, GoalBrick[0].y));
  EXPECT_TRUE(Shows(SegA000, Entry("BRICK 1", Brick[0].type), Brick[0].x, Brick[0].y));
  for (int x : {0, 160, 319}) {
    EXPECT_EQ(At(SegA000, x, 22), kBorderColor);
    EXPECT_EQ(At(SegA000, x, 188), kBorderColor);
  }
  EXPECT_EQ(At(SegA000, 0, 100), kBorderColor);
  EXPECT_EQ(At(SegA000, 319, 100), kBorderColor);
  // After the copy the paddles and balls are gone from the virtual screen, where they were.
  EXPECT_TRUE(Empty(Vaddr2, p1x, p1y, 5, 20));
  EXPECT_TRUE(Empty(Vaddr2, b0x, b0y, 4, 4));
}

TEST_F(FrameTest, FramesLastOneHundredTicks) {
  // GlobalCounter counts every tick of the game's timer, and nothing here sets it back.
  MainGameLoop();
  for (int f = 0; f < 6; ++f) {
    const int32_t before = GlobalCounter;
    MainGameLoop();
    EXPECT_EQ(GlobalCounter - before, 100) << "frame " << f;
    EXPECT_EQ(GameCounter, 0);
  }
}

TEST_F(FrameTest, DebugKeysHoldThePictureAndTheBricks) {
  MainGameLoop();
  // F12: the bricks are not drawn again, so a brick painted over stays away.
  EraseSprite(Brick[0].x, Brick[0].y, Entry("BRICK 1", Brick[0].type), static_cast<char>(kField), Vaddr2);
  keys[kKeyF12] = 1;
  MainGameLoop();
  EXPECT_TRUE(Empty(SegA000, Brick[0].x, Brick[0].y, 9, 11));
  DebugVumo = 0;  // outside debug mode the key does nothing
  MainGameLoop();
  EXPECT_TRUE(Shows(SegA000, Entry("BRICK 1", Brick[0].type), Brick[0].x, Brick[0].y));
  DebugVumo = 1;
  keys[kKeyF12] = 0;

  // F11: play goes on, the display keeps its picture, save what is drawn on it directly.
  std::vector<char> kept(SegA000, SegA000 + kFrameBytes);
  const real ballX = Ball[0].x;
  Max.balls = 3;
  Ball[2] = Ball[0];
  Ball[2].x = 80;
  Ball[2].y = 60;
  Ball[2].ttl = 50;
  keys[kKeyF11] = 1;
  MainGameLoop();
  keys[kKeyF11] = 0;
  EXPECT_NE(Ball[0].x, ballX);
  EXPECT_TRUE(Shows(SegA000, Entry("TEMP BALL"), 80, 60));
  EXPECT_TRUE(Empty(Vaddr2, 80, 60, 4, 4));
  for (int j = 0; j < 4; ++j) std::memcpy(kept.data() + (60 + j) * 320 + 79, SegA000 + (60 + j) * 320 + 79, 4);
  EXPECT_EQ(std::memcmp(kept.data(), SegA000, kFrameBytes), 0);
}

TEST_F(FrameTest, MultiBallBallBlinksInItsLastFrames) {
  SpriteList temp = Entry("TEMP BALL");
  Max.balls = 3;
  MainGameLoop();
  // Seen at some retrace of its frame: as a ball of the virtual screen while it has 100
  // frames or more to live; then on alternate runs of four frames, by the ttl's bit 2.
  for (int ttl = 103; ttl >= 84; --ttl) {
    SCOPED_TRACE(testing::Message() << "ttl " << ttl);
    Ball[2] = Ball[0];
    Ball[2].x = 80;
    Ball[2].y = 60;
    Ball[2].sx = 1;
    Ball[2].sy = 0.1f;
    Ball[2].ttl = ttl;
    shown().shown.clear();
    const int32_t before = GlobalCounter;
    MainGameLoop();
    ASSERT_EQ(Max.balls, 3);
    bool seen = false;
    for (const std::vector<char>& picture : shown().shown) seen = seen || Shows(picture.data(), temp, 80, 60);
    EXPECT_EQ(seen, ttl >= 100 || (ttl & 4) != 0);
    EXPECT_FALSE(shown().shown.empty());
    // The wait for the retrace fits in the frame: it still lasts 100 ticks.
    EXPECT_EQ(GlobalCounter - before, 100);
  }
}

}  // namespace
