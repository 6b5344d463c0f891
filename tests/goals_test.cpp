// Goals, health and scores: balls at the edges of the playfield, what a goal costs and
// where the ball is served from, the health bars below the playfield, and the scores with
// their digit-group marks above it, probed in Vaddr2 with a hand-built font.
// Depends on: tests/game_fixture.h, game/goals.h, game/healthbar.h, game/state.h, screen/fonts.h,
// sound/sound.h, base/config.h. Owns: no globals.
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/config.h"
#include "game/goals.h"
#include "game/healthbar.h"
#include "game/state.h"
#include "screen/fonts.h"
#include "sound/sound.h"
#include "tests/game_fixture.h"

namespace vumo_test {
namespace {

constexpr int kPaddleWidth = 5, kPaddleHeight = 20, kBallSize = 4;
constexpr int kForward1 = 52, kForward2 = 319 - 52 - kPaddleWidth;  // 262
constexpr int kBarTop = 189, kBarBottom = 199;                       // rows of the health bars
constexpr int kScoreRows = 22;                                       // rows above the playfield
constexpr pc::KeyCode kY = 0x15;

class GoalTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    BuildFont(&StdFont, 5, 7);
    // Effects on the Sound Blaster, so a goal's effect shows in CurrentMonoWave.
    SilentEffects();
    OrvoConfig.SoundError = False;
    NewMatch();
  }
  void TearDown() override {
    FreeSpriteList(StdFont.head);
    StdFont = SolidFont{};
    GameTest::TearDown();
  }

  static void NewMatch() {
    Border = BorderStruct{0, 22, 319, 188};
    Max = MaxStruct{};
    Max.playerHealth = 150;
    Max.balls = 2;
    for (int p = 0; p < kPlayers; ++p) {
      Player[p] = PlayerInfoStruct{};
      Player[p].x = static_cast<real>(p == 0 ? kForward1 : kForward2);
      Player[p].y = 100;
      Player[p].width = kPaddleWidth;
      Player[p].height = kPaddleHeight;
      Player[p].cx = Player[p].x + 2;
      Player[p].cy = 110;
      Player[p].health = 150;
      std::strcpy(Player[p].name, p == 0 ? "PLAYER 1" : "PLAYER 2");
    }
    for (PosStruct& b : Ball) b = PosStruct{};
    for (int k = 0; k < 3; ++k) {
      Ball[k].x = 150;
      Ball[k].y = 60.0f + 20 * k;
      Ball[k].width = Ball[k].height = kBallSize;
      Ball[k].sx = k == 1 ? 1.0f : -1.0f;
      Ball[k].sy = 0.5f;
      Ball[k].ttl = -1;
      Ball[k].type = 1 - k % 2;
    }
    CurrentMonoWave.done = True;
    CurrentMonoWave.which = 0;
    std::memset(Vaddr2, 0, kVaddr2Bytes);
  }

  // The health bars as they must look at these healths: frames, fills, names.
  static std::vector<char> Bars(int health0, int health1) {
    std::vector<char> pic(kFrameBytes, 0);
    auto put = [&](int x, int y, int c) { pic[320 * y + x] = static_cast<char>(c); };
    for (int y = kBarTop; y <= kBarBottom; ++y) {
      put(0, y, 242), put(150, y, 242);
      put(319, y, 246), put(168, y, 246);
    }
    for (int x = 0; x <= 150; ++x) put(x, kBarTop, 242), put(x, kBarBottom, 242);
    for (int x = 169; x <= 319; ++x) put(x, kBarTop, 246), put(x, kBarBottom, 246);
    for (int y = 190; y <= 198; ++y) {
      for (int x = 1; x <= health0 - 1; ++x) put(x, y, 240);
      for (int x = 319 - health1; x <= 318; ++x) put(x, y, 244);
    }
    OutSolidText(15, 191, "PLAYER 1", &StdFont, static_cast<char>(241), pic.data());
    OutSolidText(256, 191, "PLAYER 2", &StdFont, static_cast<char>(245), pic.data());
    return pic;
  }
  static ::testing::AssertionResult BarsAre(int health0, int health1) {
    std::vector<char> want = Bars(health0, health1);
    return SameBytes(320L * kBarTop, 320L * (kBarBottom + 1), [](long i) { return uint8_t(Vaddr2[i]); },
                     [&](long i) { return uint8_t(want[static_cast<size_t>(i)]); });
  }
};

TEST_F(GoalTest, HealthBarsAreDrawnWhole) {
  DrawHealthBar();
  EXPECT_TRUE(BarsAre(150, 150));
  // Full health: player one's fill is 149 columns wide, player two's 150.
  EXPECT_EQ(uint8_t(Vaddr2[320 * 194 + 149]), 240);
  EXPECT_EQ(uint8_t(Vaddr2[320 * 194 + 169]), 244);
  // Nothing but the bars' rows is touched.
  EXPECT_TRUE(SameBytes(0, 320L * kBarTop, [](long i) { return uint8_t(Vaddr2[i]); }, [](long) { return 0; }));
}

TEST_F(GoalTest, BallAtAnEdgeIsAGoalAgainstThePlayerOnThatSide) {
  struct Row {
    const char* name;
    int ball;
    real x;
    int side;  // -1 no goal, 0 against player 1, 1 against player 2
    real paddle_x;
    real want_x;  // where the ball is served from
  };
  const Row rows[] = {
      {"x 1.0 is a left goal", 0, 1.0f, 0, 52, 59},
      {"x 1.01 is not", 0, 1.01f, -1, 52, 1.01f},
      {"x -2.5 is a left goal", 1, -2.5f, 0, 52, 59},
      {"served from the pulled-back paddle", 0, 0.5f, 0, 48.5f, 55.5f},
      {"x 314.0 (width 4) is a right goal", 1, 314.0f, 1, 262, 257},
      {"x 313.9 is not", 1, 313.9f, -1, 262, 313.9f},
      {"x 317 is a right goal", 0, 317.0f, 1, 262, 257},
      {"served from the pulled-back right paddle", 1, 316.0f, 1, 265.75f, 260.75f},
      {"the middle of the field is not", 0, 150.0f, -1, 52, 150},
      {"a temporary ball scores like a match ball", 2, 315.0f, 1, 262, 257},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    NewMatch();
    Max.balls = 3;
    Ball[2].ttl = 37;
    const int side = r.side < 0 ? (r.ball == 1 ? 1 : 0) : r.side;
    Player[side].x = r.paddle_x;
    DrawHealthBar();
    Ball[r.ball].x = r.x;
    const PosStruct before = Ball[r.ball];
    DoGoal(Vaddr2);
    const PosStruct& b = Ball[r.ball];
    EXPECT_FLOAT_EQ(b.x, r.want_x);
    EXPECT_EQ(b.sy, before.sy);
    EXPECT_EQ(b.type, before.type);
    EXPECT_EQ(b.ttl, before.ttl);
    if (r.side < 0) {
      EXPECT_EQ(b.y, before.y);
      EXPECT_EQ(b.sx, before.sx);
      EXPECT_EQ(CurrentMonoWave.done, True);
      EXPECT_EQ(Player[0].health + Player[1].health, 300);
      EXPECT_EQ(Player[0].score + Player[1].score, 0u);
      EXPECT_TRUE(BarsAre(150, 150));
      continue;
    }
    const int other = 1 - r.side;
    EXPECT_EQ(b.y, Player[r.side].cy);
    EXPECT_EQ(b.sx, r.side == 0 ? 1.2f : -1.2f);
    EXPECT_EQ(CurrentMonoWave.done, False);
    EXPECT_EQ(CurrentMonoWave.which, r.side == 0 ? 3 : 12);
    // The player who missed pays and is also the one who is given the points.
    EXPECT_EQ(Player[r.side].health, 140);
    EXPECT_EQ(Player[r.side].score, 10000u);
    EXPECT_EQ(Player[r.side].numMissed, 1u);
    EXPECT_EQ(Player[other].health, 150);
    EXPECT_EQ(Player[other].score, 0u);
    EXPECT_EQ(Player[other].numMissed, 0u);
    EXPECT_TRUE(BarsAre(Player[0].health, Player[1].health));
  }
}

TEST_F(GoalTest, FifteenGoalsLeaveZeroHealthAndPlayGoesOn) {
  for (int side = 0; side < kPlayers; ++side) {
    SCOPED_TRACE(side == 0 ? "against player 1" : "against player 2");
    NewMatch();
    DrawHealthBar();
    for (int goal = 1; goal <= 15; ++goal) {
      SCOPED_TRACE(::testing::Message() << "goal " << goal);
      Ball[0].x = side == 0 ? 0.0f : 316.0f;
      DoGoal(Vaddr2);
      EXPECT_EQ(Player[side].health, 150 - 10 * goal);
      EXPECT_EQ(Player[side].score, 10000u * goal);
      EXPECT_EQ(Player[side].numMissed, static_cast<unsigned>(goal));
      EXPECT_FLOAT_EQ(Ball[0].x, side == 0 ? 59.0f : 257.0f);  // served again
      EXPECT_TRUE(BarsAre(Player[0].health, Player[1].health));
    }
    EXPECT_EQ(Player[side].health, 0);  // an empty fill, and the match goes on
    EXPECT_EQ(Player[1 - side].health, 150);
  }
}

TEST_F(GoalTest, SixteenthGoalEndsTheMatchAndTheNextOneBegins) {
  // The end of the match sets up the next one from the game's own sprite file, in the
  // folder the game runs in; should it ask whether to play again, Y comes every half second.
  ASSERT_EQ(LoadSprite(VUMO_DATA_DIR "/vumo.spr", &Sprite, &SpriteHead), True);
  struct Loaded {
    ~Loaded() {
      FreeSpriteList(SpriteHead);
      SpriteHead = Sprite = nullptr;
    }
  } loaded;
  struct InFolder {
    std::filesystem::path was = std::filesystem::current_path();
    explicit InFolder(const std::filesystem::path& p) { std::filesystem::current_path(p); }
    ~InFolder() { std::filesystem::current_path(was); }
  } in_data(VUMO_DATA_DIR);
  InitKbd();
  for (int n = 1; n <= 120; ++n) host().TapAt(Now() + pc::MsToCycles(500) * n, kY, pc::MsToCycles(50));
  for (int side = 0; side < kPlayers; ++side) {
    SCOPED_TRACE(side == 0 ? "against player 1" : "against player 2");
    NewMatch();
    DrawHealthBar();
    for (int goal = 1; goal <= 16; ++goal) {
      Ball[0].x = side == 0 ? 1.0f : 314.0f;
      DoGoal(Vaddr2);
      if (goal == 15) {
        ASSERT_EQ(Player[side].health, 0);
      }
    }
    // A new match: full health, no points, nothing missed, for both.
    for (int p = 0; p < kPlayers; ++p) {
      EXPECT_EQ(Player[p].health, 150);
      EXPECT_EQ(Player[p].score, 0u);
      EXPECT_EQ(Player[p].numMissed, 0u);
    }
    EXPECT_EQ(GameOver, False);
  }
}

TEST_F(GoalTest, TwoGoalsInOneFrameAreBothCounted) {
  DrawHealthBar();
  Ball[0].x = 1.0f;
  Ball[1].x = 314.0f;
  DoGoal(Vaddr2);
  EXPECT_EQ(Player[0].health, 140);
  EXPECT_EQ(Player[1].health, 140);
  EXPECT_FLOAT_EQ(Ball[0].x, 59);
  EXPECT_FLOAT_EQ(Ball[1].x, 257);
  EXPECT_EQ(CurrentMonoWave.which, 12);  // slot order: the right goal's effect came last
  EXPECT_TRUE(BarsAre(140, 140));
}

// The score line as it must look: both texts at their places, and the marks given.
std::vector<char> ScoreLine(const std::string& text1, int x1, const std::string& text2, int x2,
                            const std::vector<std::pair<int, int>>& marks) {
  std::vector<char> pic(kFrameBytes, 0);
  OutSolidText(x1, 3, text1.c_str(), &StdFont, static_cast<char>(240), pic.data());
  OutSolidText(x2, 3, text2.c_str(), &StdFont, static_cast<char>(244), pic.data());
  for (const auto& m : marks) pic[320 * m.second + m.first] = 60;
  return pic;
}

::testing::AssertionResult ScoreRowsAre(const std::vector<char>& want) {
  return SameBytes(0, 320L * kScoreRows, [](long i) { return uint8_t(Vaddr2[i]); },
                   [&](long i) { return uint8_t(want[static_cast<size_t>(i)]); });
}

TEST_F(GoalTest, ScoresAreDrawnWithAMarkBeforeEveryThreeDigits) {
  struct Row {
    unsigned score1, score2;
    std::string text1, text2;
    int x2;  // player two's score is right-aligned
    std::vector<std::pair<int, int>> marks;
  };
  const Row rows[] = {
      {0, 0, "0", "0", 313, {}},
      {999, 99, "999", "99", 307, {}},
      {1000, 1000, "1000", "1000", 295, {{5, 9}, {4, 10}, {299, 9}, {298, 10}}},
      {1234, 123456, "1234", "123456", 283, {{5, 9}, {4, 10}, {299, 9}, {298, 10}}},
      {10000, 54321, "10000", "54321", 289, {{11, 9}, {10, 10}, {299, 9}, {298, 10}}},
      {1234567, 7654321, "1234567", "7654321", 277,
       {{23, 9}, {22, 10}, {5, 9}, {4, 10}, {299, 9}, {298, 10}, {281, 9}, {280, 10}}},
      {4294967295u, 4294967295u, "4294967295", "4294967295", 259,
       {{41, 9}, {40, 10}, {23, 9}, {22, 10}, {5, 9}, {4, 10},
        {299, 9}, {298, 10}, {281, 9}, {280, 10}, {263, 9}, {262, 10}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text1 + " / " + r.text2);
    std::memset(Vaddr2, 0, kVaddr2Bytes);
    Player[0].score = r.score1;
    Player[1].score = r.score2;
    ShowPlayerScores(Vaddr2);
    EXPECT_TRUE(ScoreRowsAre(ScoreLine(r.text1, 1, r.text2, r.x2, r.marks)));
    ErasePlayerScores(Vaddr2);
    EXPECT_TRUE(ScoreRowsAre(std::vector<char>(kFrameBytes, 0)));
  }
}

TEST_F(GoalTest, EachFrameErasesTheOldScoresBeforeDrawingTheNew) {
  // As the frame loop does it: erase, the scores change, show.
  Player[0].score = 9990;
  Player[1].score = 1234567;
  ShowPlayerScores(Vaddr2);
  ErasePlayerScores(Vaddr2);
  Player[0].score = 10;
  Player[1].score = 7;
  ShowPlayerScores(Vaddr2);
  EXPECT_TRUE(ScoreRowsAre(ScoreLine("10", 1, "7", 313, {})));
}

}  // namespace
}  // namespace vumo_test
