// Paddle control: the players' keys moving, pulling back and gliding the paddles, the
// charged shot and the mis-charge at the end of a glide, the happy men's hold, the
// computer's paddles, the sound key (with the keyboard driven through the machine) and the
// debug keys. The paddle hits themselves are the real ones.
// Depends on: tests/game_fixture.h, game/paddle.h, game/state.h, base/config.h.
// Owns: no globals.
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "base/config.h"
#include "game/paddle.h"
#include "game/state.h"
#include "tests/game_fixture.h"

namespace vumo_test {
namespace {

using pc::KeyCode;
using pc::MsToCycles;

constexpr int kPaddleWidth = 5, kPaddleHeight = 20;
constexpr int kForward1 = 52, kBack1 = 45;
constexpr int kForward2 = 319 - 52 - kPaddleWidth, kBack2 = kForward2 + 7;  // 262, 269

// Scan codes.
constexpr int kA = 30, kZ = 44, kCaps = 58, kUp = 72, kDown = 80, kRight = 77;
constexpr int kCtrl = 29, k1 = 2, k2 = 3, kF2 = 60, kF3 = 61, kF5 = 63, kF6 = 64, kF10 = 68;
constexpr int kK = 37, kSemicolon = 39, kO = 24, kL = 38;

class PaddleTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    NewMatch();
  }

  // The state a match starts with, as far as paddle control reads it.
  static void NewMatch() {
    Border = BorderStruct{0, 22, 319, 188};
    Max = MaxStruct{};
    Max.balls = 0;
    Max.player1Forward = kForward1;
    Max.player1Back = kBack1;
    Max.player2Forward = kForward2;
    Max.player2Back = kBack2;
    Max.playerHealth = 150;
    Max.playerSX = 0.18f;
    Max.playerSY = 2.0f;
    for (int p = 0; p < kPlayers; ++p) {
      Player[p] = PlayerInfoStruct{};
      Player[p].x = static_cast<real>(p == 0 ? kForward1 : kForward2);
      Player[p].y = 100.0f;
      Player[p].width = kPaddleWidth;
      Player[p].height = kPaddleHeight;
      Player[p].sx = Max.playerSX;
      Player[p].sy = Max.playerSY;
      Player[p].health = 150;
      CenterPlayer(static_cast<unsigned char>(p));
    }
    Ctrls[0] = CtrlsStruct{30, 44, 58};
    Ctrls[1] = CtrlsStruct{72, 80, 77};
    for (PosStruct& b : Ball) b = PosStruct{};
    HappyHouse = SpecialStruct{};
    HappyMen[0] = HappyMen[1] = PosStruct{};
    BricksInfo = BricksInfoStruct{};
    BricksInfo.startX = 103;
    BricksInfo.endX = 211;
    DebugVumo = 1;
    ComputerOnlyTest = False;
    Killable = False;
    OldSoundType = 0;
    for (int k = 0; k < kKeyCodes; ++k) keys[k] = 0;
    KeyPressed = 0;
  }

  // Exactly these keys down in the key table.
  static void Hold(std::initializer_list<int> codes) {
    for (int k = 0; k < kKeyCodes; ++k) keys[k] = 0;
    for (int c : codes) keys[c] = 1;
  }
  static void Frames(int n) {
    for (int f = 0; f < n; ++f) CheckKeys();
  }
  // A key change through the keyboard, with time for its byte to come in.
  static void Key(KeyCode key, bool down) {
    M().HostKey(key, down);
    RunUntil(Now() + MsToCycles(10));
  }
  static real Forward(int p) { return static_cast<real>(p == 0 ? kForward1 : kForward2); }
};

TEST_F(PaddleTest, KeysMoveThePaddleOneStepAFrame) {
  struct Row {
    const char* name;
    int player;
    real y;
    std::vector<int> held;
    real want_y, want_x;
    bool charging;
  };
  const Row rows[] = {
      {"A: up by sy", 0, 100, {kA}, 98, 52, false},
      {"Z: down by sy", 0, 100, {kZ}, 102, 52, false},
      {"up and down together: up", 0, 100, {kA, kZ}, 98, 52, false},
      {"charge with up: only back", 0, 100, {kCaps, kA}, 100, 51.82f, true},
      {"charge with down: only back", 0, 100, {kCaps, kZ}, 100, 51.82f, true},
      {"no key: still", 0, 100, {}, 100, 52, false},
      {"the other player's keys: still", 0, 100, {kUp, kDown}, 100, 52, false},
      {"cursor up", 1, 100, {kUp}, 98, 262, false},
      {"cursor down", 1, 100, {kDown}, 102, 262, false},
      {"cursor right: back to the right", 1, 100, {kRight, kUp}, 100, 262.18f, true},
      {"from 24 up lands on the top edge", 0, 24, {kA}, 22, 52, false},
      {"from 23 up overshoots and is put at 23", 0, 23, {kA}, 23, 52, false},
      {"from 22.5 up is put at 23", 1, 22.5f, {kUp}, 23, 262, false},
      {"from 167 down stops at 188 - height", 0, 167, {kZ}, 168, 52, false},
      {"from 166 down reaches 168", 1, 166, {kDown}, 168, 262, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    NewMatch();
    Player[r.player].y = r.y;
    Hold({});
    for (int c : r.held) keys[c] = 1;
    CheckKeys();
    const PlayerInfoStruct& p = Player[r.player];
    EXPECT_FLOAT_EQ(p.y, r.want_y);
    EXPECT_FLOAT_EQ(p.x, r.want_x);
    EXPECT_EQ(p.charging, r.charging ? True : False);
    EXPECT_FLOAT_EQ(p.cx, p.x + 2);   // width 5: half is 2
    EXPECT_FLOAT_EQ(p.cy, p.y + 10);  // height 20
    const PlayerInfoStruct& other = Player[1 - r.player];
    EXPECT_FLOAT_EQ(other.x, Forward(1 - r.player));
  }
}

TEST_F(PaddleTest, PullBackGrowsEachFrameUpToTheBackPosition) {
  // Distance from the forward position after holding the charge for some frames:
  // 5 pixels (a super shot's reach) after 14 frames, the back limit of 7 after 17.
  struct Row {
    int player;
    int frames;
    double min_pulled, max_pulled;
  };
  const Row rows[] = {
      {0, 1, 0.1799, 0.1801}, {0, 13, 4.0, 4.999}, {0, 14, 5.0, 5.5}, {0, 16, 6.0, 6.999},
      {0, 17, 7.0, 7.0},      {0, 30, 7.0, 7.0},   {1, 1, 0.1799, 0.1801}, {1, 14, 5.0, 5.5},
      {1, 16, 6.0, 6.999},    {1, 17, 7.0, 7.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "player " << r.player << ", " << r.frames << " frames");
    NewMatch();
    Hold({r.player == 0 ? kCaps : kRight});
    Frames(r.frames);
    const PlayerInfoStruct& p = Player[r.player];
    const double pulled = r.player == 0 ? kForward1 - p.x : p.x - kForward2;
    EXPECT_GE(pulled, r.min_pulled);
    EXPECT_LE(pulled, r.max_pulled);
    // sx grows by a tenth a frame, also while the paddle waits at the back limit.
    EXPECT_NEAR(p.sx, 0.18 * std::pow(1.1, r.frames), 1e-4 * p.sx);
    EXPECT_FLOAT_EQ(p.cx, p.x + 2);
    EXPECT_EQ(p.charging, True);
    EXPECT_EQ(p.numOfChargedShotsMissed, 0u);
  }
}

TEST_F(PaddleTest, ReleasedPaddleGlidesForwardAndCountsAMischarge) {
  struct Row {
    const char* name;
    int player;
    int charged_frames;
    std::vector<real> glide;  // x after each frame with the charge let go
  };
  const Row rows[] = {
      {"left from the back limit", 0, 17, {46.25f, 47.5f, 48.75f, 50, 51.25f, 52}},
      {"right from the back limit", 1, 17, {267.75f, 266.5f, 265.25f, 264, 262.75f, 262}},
      {"a one-frame tap", 0, 1, {52}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    NewMatch();
    Hold({r.player == 0 ? kCaps : kRight});
    Frames(r.charged_frames);
    Hold({});
    for (size_t f = 0; f < r.glide.size(); ++f) {
      SCOPED_TRACE(::testing::Message() << "glide frame " << f + 1);
      CheckKeys();
      const PlayerInfoStruct& p = Player[r.player];
      EXPECT_FLOAT_EQ(p.x, r.glide[f]);
      EXPECT_EQ(p.charging, False);
      const bool home = f + 1 == r.glide.size();
      EXPECT_EQ(p.numOfChargedShotsMissed, home ? 1u : 0u);
      if (home) {
        EXPECT_EQ(p.sx, Max.playerSX);
      } else {
        EXPECT_GT(p.sx, Max.playerSX);
      }
    }
    Frames(3);  // at rest: nothing more is counted
    EXPECT_EQ(Player[r.player].numOfChargedShotsMissed, 1u);
    EXPECT_FLOAT_EQ(Player[r.player].x, Forward(r.player));
  }
}

TEST_F(PaddleTest, ChargingAgainWhileReturningKeepsTheGrownSpeed) {
  Hold({kCaps});
  Frames(10);
  const real back = Player[0].x;
  const real grown = Player[0].sx;  // 0.18 x 1.1^10, about 0.467
  Hold({});
  CheckKeys();
  EXPECT_FLOAT_EQ(Player[0].x, back + 1.25f);
  Hold({kCaps});
  CheckKeys();
  EXPECT_FLOAT_EQ(Player[0].x, back + 1.25f - grown);
  EXPECT_EQ(Player[0].numOfChargedShotsMissed, 0u);
}

TEST_F(PaddleTest, ReleasedPaddleThatMeetsABallFiresAChargedShot) {
  Hold({kCaps});
  Frames(17);  // at the back limit, 45
  // A ball the paddle meets on its first frame forward (46.25 to 51.25).
  Max.balls = 1;
  PlaceBall(0, 50, 105, -0.5f, 0.5f);
  Hold({});
  CheckKeys();
  EXPECT_FLOAT_EQ(Player[0].x, 52);  // straight back to rest by the shot
  EXPECT_EQ(Player[0].sx, Max.playerSX);
  EXPECT_EQ(Player[0].numOfChargedShotsDone, 1u);
  EXPECT_EQ(Player[0].numOfChargedShotsMissed, 0u);  // a shot is not a mis-charge
  EXPECT_GT(Ball[0].sx, 1.25f);                      // away to the right, faster than a plain hit
  Frames(3);
  EXPECT_EQ(Player[0].numOfChargedShotsMissed, 0u);
}

TEST_F(PaddleTest, PaddleHitsAreLookedForOnceAnyPaddleHasGlided) {
  // A ball at the right paddle at rest. The key check looks for hits only after a paddle
  // glided, and the left paddle's glide also has the right paddle looked at after it moved.
  struct Row {
    const char* name;
    real left_x;
    real ball_y;
    std::vector<int> held;
    unsigned want_hits;
  };
  const Row rows[] = {
      {"ball touching, both paddles at rest", 52, 105, {}, 0},
      {"ball touching, the left paddle gliding", 49, 105, {}, 1},
      {"right paddle moves up into the ball after the left one glided", 49, 95, {kUp}, 1},
      {"right paddle moves up into the ball, nothing glided", 52, 95, {kUp}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    NewMatch();
    Player[0].x = r.left_x;
    Max.balls = 1;
    PlaceBall(0, 259, r.ball_y, 1, 0.5f);
    Hold({});
    for (int c : r.held) keys[c] = 1;
    CheckKeys();
    EXPECT_EQ(Player[1].numHit, r.want_hits);
    EXPECT_EQ(Player[0].numHit, 0u);
  }
}

TEST_F(PaddleTest, HappyMenHoldOnePaddleStillButNotItsPullBack) {
  struct Row {
    const char* name;
    int ex, type;  // HappyHouse.ex and HappyMen[0].type
    int player;
    std::vector<int> held;
    real want_y, want_x;
  };
  const Row rows[] = {
      {"men at player 1: A", 98, 2, 0, {kA}, 100, 52},
      {"men at player 1: Z", 98, 2, 0, {kZ}, 100, 52},
      {"men at player 1: Caps Lock still pulls", 98, 2, 0, {kCaps}, 100, 51.82f},
      {"men at player 1: player 2 moves", 98, 2, 1, {kUp}, 98, 262},
      {"men at player 2: cursor down", 98, 3, 1, {kDown}, 100, 262},
      {"men at player 2: player 1 moves", 98, 3, 0, {kZ}, 102, 52},
      {"men still walking to player 1", 98, 0, 0, {kA}, 98, 52},
      {"house activated, men not out", 99, 2, 0, {kA}, 98, 52},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    NewMatch();
    HappyHouse.ex = r.ex;
    HappyMen[0].type = r.type;
    Hold({});
    for (int c : r.held) keys[c] = 1;
    CheckKeys();
    EXPECT_FLOAT_EQ(Player[r.player].y, r.want_y);
    EXPECT_FLOAT_EQ(Player[r.player].x, r.want_x);
  }
  // The held paddle's release still glides it forward.
  NewMatch();
  HappyHouse.ex = 98;
  HappyMen[0].type = 2;
  Hold({kCaps});
  CheckKeys();
  Hold({});
  CheckKeys();
  EXPECT_FLOAT_EQ(Player[0].x, 52);
  EXPECT_EQ(Player[0].numOfChargedShotsMissed, 1u);
}

TEST_F(PaddleTest, ComputerPaddleIgnoresItsKeysAndGlidesWithoutACharge) {
  // No ball is coming, so an easy computer player leaves the paddle (99): it glides.
  Player[0].ai = True;
  Player[0].aiLevel = 0;
  Player[0].x = 48;
  Hold({kA, kCaps});
  CheckKeys();
  EXPECT_FLOAT_EQ(Player[0].x, 49.25f);
  EXPECT_FLOAT_EQ(Player[0].y, 100);
  EXPECT_EQ(Player[0].charging, False);
  EXPECT_FLOAT_EQ(Player[1].x, 262);  // the human beside it is untouched
}

TEST_F(PaddleTest, SoundKeyTurnsSoundOffAndBackOn) {
  struct Row {
    const char* name;
    char sound_type, old_sound_type;
    std::vector<std::pair<char, char>> after;  // SoundType, OldSoundType after each F2
  };
  const Row rows[] = {
      {"Sound Blaster", 2, 0, {{0, 2}, {2, 2}, {0, 2}}},
      {"PC speaker", 1, 0, {{0, 1}, {1, 1}}},
      {"off with nothing remembered: the PC speaker", 0, 0, {{1, 0}, {0, 1}, {1, 1}}},
      {"off with the Sound Blaster remembered", 0, 2, {{2, 2}}},
  };
  InitKbd();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    OrvoConfig.SoundType = r.sound_type;
    OldSoundType = r.old_sound_type;
    for (const auto& want : r.after) {
      Key(kF2, true);
      const pc::Cycles release = Now() + MsToCycles(50);
      host().KeyAt(release, kF2, false);
      CheckKeys();
      EXPECT_GE(Now(), release);  // held until F2 went up
      EXPECT_EQ(OrvoConfig.SoundType, want.first);
      EXPECT_EQ(OldSoundType, want.second);
    }
    // A plain F2 is not the debug switch to the computer.
    EXPECT_EQ(ComputerOnlyTest, False);
    EXPECT_EQ(Player[0].ai, False);
  }
}

TEST_F(PaddleTest, F2StillDownAfterAnotherKeyIsLetGoHandsBothPaddlesToTheComputer) {
  InitKbd();
  OrvoConfig.SoundType = 2;
  Key(kF2, true);
  Key(kZ, true);
  host().KeyAt(Now() + MsToCycles(50), kZ, false);  // Z up while F2 is held
  CheckKeys();
  EXPECT_EQ(keys[kF2], 1);
  EXPECT_EQ(OrvoConfig.SoundType, 0);
  EXPECT_EQ(ComputerOnlyTest, True);
  EXPECT_EQ(Player[0].ai, True);
  EXPECT_EQ(Player[1].ai, True);
}

// What the debug keys touch.
struct DebugState {
  int health0, health1;
  real ball0x, ball0y, ball0sx, ball0sy, ball1sx, ball1sy;
  boolean killable, computer_only, ai0, ai1;
  bool operator==(const DebugState& o) const {
    return health0 == o.health0 && health1 == o.health1 && ball0x == o.ball0x && ball0y == o.ball0y &&
           ball0sx == o.ball0sx && ball0sy == o.ball0sy && ball1sx == o.ball1sx && ball1sy == o.ball1sy &&
           killable == o.killable && computer_only == o.computer_only && ai0 == o.ai0 && ai1 == o.ai1;
  }
};

std::ostream& operator<<(std::ostream& os, const DebugState& s) {
  return os << "{health " << s.health0 << "/" << s.health1 << ", ball 0 at (" << s.ball0x << ", " << s.ball0y
            << ") speed (" << s.ball0sx << ", " << s.ball0sy << "), ball 1 speed (" << s.ball1sx << ", "
            << s.ball1sy << "), Killable " << int(s.killable) << ", ComputerOnlyTest " << int(s.computer_only)
            << ", ai " << int(s.ai0) << "/" << int(s.ai1) << "}";
}

DebugState Observe() {
  return {Player[0].health, Player[1].health, Ball[0].x, Ball[0].y, Ball[0].sx, Ball[0].sy, Ball[1].sx,
          Ball[1].sy, Killable, ComputerOnlyTest, Player[0].ai, Player[1].ai};
}

void Apply(const DebugState& s) {
  Player[0].health = s.health0;
  Player[1].health = s.health1;
  Ball[0].x = s.ball0x;
  Ball[0].y = s.ball0y;
  Ball[0].sx = s.ball0sx;
  Ball[0].sy = s.ball0sy;
  Ball[1].sx = s.ball1sx;
  Ball[1].sy = s.ball1sy;
  Killable = s.killable;
  ComputerOnlyTest = s.computer_only;
  Player[0].ai = s.ai0;
  Player[1].ai = s.ai1;
}

TEST_F(PaddleTest, DebugKeys) {
  const DebugState base = {150, 150, 100, 90, 1.0f, 0.5f, -1.0f, -0.5f, False, False, False, False};
  struct Row {
    const char* name;
    char debug;
    std::vector<int> held;
    void (*before)(DebugState*);  // changes to the base state before the frame
    void (*want)(DebugState*);    // changes to the base state expected after it
  };
  auto none = [](DebugState*) {};
  const Row rows[] = {
      {"Ctrl+1: player 1 at 1 health", 1, {kCtrl, k1}, none, [](DebugState* s) { s->health0 = 1; }},
      {"Ctrl+2: player 2 at 1 health", 1, {kCtrl, k2}, none, [](DebugState* s) { s->health1 = 1; }},
      {"1 without Ctrl: nothing", 1, {k1}, none, none},
      {"F5: ball 0 stops", 1, {kF5}, none, [](DebugState* s) { s->ball0sx = s->ball0sy = 0; }},
      {"F6: ball 1 stops", 1, {kF6}, none, [](DebugState* s) { s->ball1sx = s->ball1sy = 0; }},
      {"K: ball 0 left", 1, {kK}, none, [](DebugState* s) { s->ball0x = 99; }},
      {";: ball 0 right", 1, {kSemicolon}, none, [](DebugState* s) { s->ball0x = 101; }},
      {"O: ball 0 up", 1, {kO}, none, [](DebugState* s) { s->ball0y = 89; }},
      {"L: ball 0 down", 1, {kL}, none, [](DebugState* s) { s->ball0y = 91; }},
      {"K and ; together: back where it was", 1, {kK, kSemicolon}, none, none},
      {"F10: Killable", 1, {kF10}, none, [](DebugState* s) { s->killable = True; }},
      {"computer-only test: both paddles to the computer", 1, {},
       [](DebugState* s) { s->computer_only = True; },
       [](DebugState* s) {
         s->computer_only = True;
         s->ai0 = s->ai1 = True;
       }},
      {"F3 ends the test but leaves the computer playing", 1, {kF3},
       [](DebugState* s) {
         s->computer_only = True;
         s->ai0 = s->ai1 = True;
       },
       [](DebugState* s) { s->computer_only = False; }},
      {"no debug mode: Ctrl+1", 0, {kCtrl, k1}, none, none},
      {"no debug mode: F5, K, O, F10", 0, {kF5, kK, kO, kF10}, none, none},
      {"no debug mode: the test's paddles stay as they are", 0, {},
       [](DebugState* s) { s->computer_only = True; }, [](DebugState* s) { s->computer_only = True; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    NewMatch();
    Max.balls = 2;
    DebugVumo = r.debug;
    DebugState start = base, want = base;
    r.before(&start);
    r.before(&want);
    r.want(&want);
    Apply(start);
    Hold({});
    for (int c : r.held) keys[c] = 1;
    CheckKeys();
    EXPECT_EQ(Observe(), want);
  }
}

}  // namespace
}  // namespace vumo_test
