// The specials on the real sprite file: how a ball touches and bounces off the ball box, the
// happy house and the black hole; the ball box filling up, closing and opening again; the
// happy house counting down to its activation; the black hole's three releases and what
// each credits; and the happy men: their release, walk, arrival and hold, the buffers they
// are drawn in (with the flicker they share with the multi-ball), and the end of their stay.
// Depends on: tests/game_fixture.h, game/specials.h, game/happymen.h, game/draw.h,
// game/paddle.h, game/setup.h, game/state.h, screen/, platform/dos.h (rand). Owns: no globals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "game/draw.h"
#include "game/happymen.h"
#include "game/paddle.h"
#include "game/setup.h"
#include "game/specials.h"
#include "game/state.h"
#include "platform/dos.h"
#include "screen/screen.h"
#include "screen/sprites.h"
#include "tests/game_fixture.h"

namespace {

using vumo_test::kNoSound;

constexpr uint8_t kField = 70;
constexpr char kBoxSound = 5, kHouseSound = 4, kHoleSound = 7;

// A front end that keeps the DAC as every retrace showed it.
class PaletteHost : public vumo_test::TestHost {
 public:
  void Present(pc::Machine& m) override {
    TestHost::Present(m);
    shown.push_back(m.vga.dac());
  }
  std::vector<std::array<uint8_t, 768>> shown;
};

// The objects at places of their own, nothing else in the field: the ball box at (130, 60),
// the happy house at (120, 140), the black hole at (153, 101); the paddles at rest at y 100;
// balls 0 and 1 far from everything.
class SpecialsTest : public vumo_test::SpriteFileTest {
 protected:
  void SetUp() override {
    SpriteFileTest::SetUp();
    if (HasFatalFailure()) return;
    Fresh();
  }

  // A new machine that keeps what it shows, and the field as above.
  void Fresh() {
    auto host = std::make_unique<PaletteHost>();
    host_ = host.get();
    pc::Machine::Replace(std::make_unique<pc::Machine>(pc::MachineConfig{}, std::move(host)));
    SetVideoMode(0x13);  // the display is shown at retraces in the graphics mode
    FreeSounds();  // those of an earlier Fresh
    vumo_test::SilentEffects();
    CurrentMonoWave.which = kNoSound;
    vumo_test::ClearField();
    Border = BorderStruct{0, 22, 319, 188};
    std::memset(Vaddr2, kField, kVaddr2Bytes);
    std::memset(SegA000, kField, kFrameBytes);
    Place(BallBlob, 130, 60, 16, 16);
    Place(HappyHouse, 120, 140, 18, 16);
    HappyHouse.type = HappyHouse.typeofs = 8;
    Place(BlackHole, 153, 101, 8, 8);
    BlackHole.ex = -5;
    for (PosStruct& man : HappyMen) {
      man = PosStruct{};
      man.width = 5;
      man.height = 7;
    }
    Paddle(0, 52);
    Paddle(1, 262);
    Max.balls = 2;
    PutBall(0, 20, 30, 1.2f, 0.2f, 0);
    PutBall(1, 290, 170, -1.2f, 0.2f, 1);
    for (int j = 0; j < 4; ++j) {
      SetPal(static_cast<char>(240 + j), static_cast<char>(10 + j), 20, static_cast<char>(30 + j));
      SetPal(static_cast<char>(244 + j), static_cast<char>(40 + j), 50, static_cast<char>(5 + j));
    }
  }

  static void Place(SpecialStruct& o, int x, int y, int w, int h) {
    o = SpecialStruct{};
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
    o.cx = x + w / 2;
    o.cy = y + h / 2;
  }
  static void Paddle(int i, int x) {
    PlayerInfoStruct& p = Player[i];
    p.x = static_cast<real>(x);
    p.y = 100;
    p.width = 5;
    p.height = 20;
    p.cx = p.x + 2;
    p.cy = 110;
    p.sy = 2;
    p.sx = 0.18f;
  }
  static PosStruct& PutBall(int n, real x, real y, real sx, real sy, int type) {
    PosStruct& b = vumo_test::PlaceBall(n, x, y, sx, sy);
    b.type = type;
    return b;
  }
  // Ball 0 of the given owner meets the object's left face, moving right.
  static void HitFromTheLeft(const SpecialStruct& o, int owner) {
    PutBall(0, static_cast<real>(o.x - 4), static_cast<real>(o.cy - 2), 1.2f, 0.3f, owner);
    DoSpecials();
  }

  static SpriteList Entry(const char* name) {
    SpriteList s = SpriteHead;
    while (s && std::strcmp(s->info, name) != 0) s = s->next;
    if (!s) ADD_FAILURE() << "no entry " << name;
    return s;
  }
  // The picture lies at (x, y) of buffer: its opaque pixels there, one column left of x.
  static ::testing::AssertionResult Shows(const char* buffer, const char* name, int x, int y) {
    SpriteList s = Entry(name);
    if (!s) return ::testing::AssertionFailure() << "no " << name;
    for (uint32_t j = 0; j < s->height; ++j)
      for (uint32_t k = 0; k < s->width; ++k) {
        const uint8_t want = s->data[j * s->width + k];
        const int at = 320 * (y + static_cast<int>(j)) + x - 1 + static_cast<int>(k);
        if (want && static_cast<uint8_t>(buffer[at]) != want)
          return ::testing::AssertionFailure() << name << " at (" << x << "," << y << "): pixel " << k << "," << j
                                               << " is " << int{static_cast<uint8_t>(buffer[at])};
      }
    return ::testing::AssertionSuccess();
  }
  static std::array<char, 3> Pal(int id) {
    std::array<char, 3> c{};
    GetPal(static_cast<char>(id), &c[0], &c[1], &c[2]);
    return c;
  }
  PaletteHost& host() { return *host_; }

 private:
  PaletteHost* host_ = nullptr;
};

// ---- Touching and bouncing ------------------------------------------------------------

enum Obj { kBox, kHouse, kHole };

struct BounceCase {
  const char* what;
  Obj obj;
  real x, y, sx, sy;  // the ball's corner and speed before
  bool touches;
  real wantX, wantY, wantSX, wantSY;
  real cx = -1;  // the ball's cx when it is not x + 2
};
void PrintTo(const BounceCase& c, std::ostream* os) { *os << c.what; }

class SpecialsBounce : public SpecialsTest, public ::testing::WithParamInterface<BounceCase> {};

// The box spans (130..146, 60..76), centre (138, 68); the house (120..138, 140..156), centre
// (129, 148); the hole (153..161, 101..109), centre (157, 105). Balls are 4 x 4.
const BounceCase kBounces[] = {
    {"box: right edge on its left edge touches, side bounce", kBox, 126, 66, 1.2f, 0.3f, true, 125, 66, -1.2f, 0.3f},
    {"box: right edge 0.5 short does not touch", kBox, 125.5f, 66, 1.2f, 0.3f, false, 125.5f, 66, 1.2f, 0.3f},
    {"box: 1 pixel into the side, side bounce", kBox, 127, 66, 1.2f, 0.3f, true, 125, 66, -1.2f, 0.3f},
    {"box: 1.5 pixels into the side at mid-height, corner", kBox, 127.5f, 66, 1.2f, 0.3f, true, 126.3f, 65.7f,
     -1.2f, -0.3f},
    {"box: 1.5 pixels into the side, 1 into the top: top bounce", kBox, 127.5f, 57, 1.2f, 0.3f, true, 127.5f, 55,
     1.2f, -0.3f},
    {"box: 1 pixel into the bottom, bottom bounce", kBox, 136, 75, 0.4f, -0.3f, true, 136, 77, 0.4f, 0.3f},
    {"box: left edge on its right edge, side bounce", kBox, 146, 66, -1.2f, 0.3f, true, 147, 66, 1.2f, 0.3f},
    {"box: side bounce level with its centre: not moved", kBox, 127, 66, 1.2f, 0.3f, true, 127, 66, -1.2f, 0.3f, 138},
    {"house: 1.5 pixels into the side, side bounce", kHouse, 117.5f, 146, 1.2f, 0.3f, true, 115, 146, -1.2f, 0.3f},
    {"house: 2 pixels into the side at mid-height, corner", kHouse, 118, 146, 1.2f, 0.3f, true, 116.8f, 145.7f,
     -1.2f, -0.3f},
    {"house: 1.9 pixels into the top, top bounce", kHouse, 127, 137.9f, 0.4f, 0.5f, true, 127, 135, 0.4f, -0.5f},
    {"hole: 1.5 pixels into the side, side bounce", kHole, 150.5f, 103, 1.2f, 0.3f, true, 148, 103, -1.2f, 0.3f},
    {"hole: right edge 0.5 short does not touch", kHole, 148.5f, 103, 1.2f, 0.3f, false, 148.5f, 103, 1.2f, 0.3f},
    {"hole: 2 pixels into the side and the top, corner", kHole, 151, 99, 1.2f, 0.3f, true, 149.8f, 98.7f, -1.2f,
     -0.3f},
    {"hole: from the right, side bounce", kHole, 160, 103, -1.0f, 0.3f, true, 162, 103, 1.0f, 0.3f},
};

TEST_P(SpecialsBounce, TouchAndBounce) {
  const BounceCase& c = GetParam();
  // The box and the house are past their first hits, the hole offers nothing: bounces only.
  BallBlob.type = 8;
  HappyHouse.type = 0;
  HappyHouse.ex = kHouseActivated;
  PosStruct& b = PutBall(0, c.x, c.y, c.sx, c.sy, 0);
  if (c.cx >= 0) b.cx = c.cx;
  DoSpecials();
  EXPECT_FLOAT_EQ(b.x, c.wantX);
  EXPECT_FLOAT_EQ(b.y, c.wantY);
  EXPECT_FLOAT_EQ(b.sx, c.wantSX);
  EXPECT_FLOAT_EQ(b.sy, c.wantSY);
  const char sounds[] = {kBoxSound, kHouseSound, kHoleSound};
  EXPECT_EQ(CurrentMonoWave.which, c.touches ? sounds[c.obj] : kNoSound);
  EXPECT_EQ(Player[0].score, 0u);
  EXPECT_EQ(Max.balls, 2);
}
INSTANTIATE_TEST_SUITE_P(Specials, SpecialsBounce, ::testing::ValuesIn(kBounces));

// ---- The ball box ---------------------------------------------------------------------

TEST_F(SpecialsTest, BallBoxFillsInEightHitsThenOnlyBounces) {
  struct Step {
    int before, after;
    unsigned points, activated;
  };
  const Step steps[] = {{0, 1, 1000, 0}, {1, 2, 100, 0}, {3, 4, 100, 0}, {6, 7, 100, 0},
                        {7, 8, 2000, 1}, {8, 8, 0, 0},   {9, 9, 0, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "state " << s.before);
    for (PlayerInfoStruct& p : Player) p.score = p.numOfTimesMultiBallActivated = 0;
    BallBlob.type = s.before;
    Max.balls = s.before == kBoxClosed ? 3 : 2;  // closed while a temporary ball lives
    PutBall(2, 20, 180, 1.2f, 0.2f, 0);
    CurrentMonoWave.which = kNoSound;
    HitFromTheLeft(BallBlob, 1);  // a ball of player two's
    EXPECT_EQ(BallBlob.type, s.after);
    EXPECT_EQ(Player[1].score, s.points);
    EXPECT_EQ(Player[1].numOfTimesMultiBallActivated, s.activated);
    EXPECT_EQ(Player[0].score, 0u);
    EXPECT_EQ(CurrentMonoWave.which, kBoxSound);
    EXPECT_EQ(Ball[0].sx, -1.2f);
  }
  // From the start: eight hits, 1000 + 6 x 100 + 2000.
  Max.balls = 2;
  BallBlob.type = 0;
  Player[0].score = 0;
  for (int hit = 0; hit < 9; ++hit) HitFromTheLeft(BallBlob, 0);
  EXPECT_EQ(BallBlob.type, 8);
  EXPECT_EQ(Player[0].score, 3600u);
}

TEST_F(SpecialsTest, FirstHitOnTheBoxClearsEveryBrickTouchingItStandingOrNot) {
  Max.balls = 0;  // no ball while the field is laid out
  SetupStdBricks(0);
  Max.balls = 2;
  // Columns 2 to 4 (x 121, 130, 139) and rows 3 and 4 (y 56, 67) touch the box.
  std::vector<int> over;
  for (int c = 2; c <= 4; ++c)
    for (int r = 3; r <= 4; ++r) over.push_back(15 * c + r);
  Brick[over[0]].alive = False;  // already gone: cleared all the same
  for (int i = 0; i < Max.bricks; ++i) {
    MoveSpriteListToInfo(&Sprite, &SpriteHead, "BRICK 1");
    DrawSprite(Brick[i].x, Brick[i].y, Sprite, Vaddr2);
  }
  HitFromTheLeft(BallBlob, 0);
  EXPECT_EQ(Player[0].score, 1000u);
  EXPECT_EQ(Player[0].stdBricksHit, 0u);
  for (int i = 0; i < Max.bricks; ++i) {
    const bool cleared = std::find(over.begin(), over.end(), i) != over.end();
    EXPECT_EQ(Brick[i].alive, cleared ? False : True) << "brick " << i;
    const uint8_t middle = static_cast<uint8_t>(Vaddr2[320 * (Brick[i].y + 5) + Brick[i].x + 3]);
    if (cleared) {
      EXPECT_EQ(middle, kField) << "brick " << i << " erased";
    } else {
      EXPECT_NE(middle, kField) << "brick " << i << " still drawn";
    }
  }
  // The second hit clears nothing more.
  Brick[over[1]].alive = True;
  HitFromTheLeft(BallBlob, 0);
  EXPECT_EQ(Brick[over[1]].alive, True);
}

TEST_F(SpecialsTest, BallBetweenTheBoxAndTheHouseMeetsBothWhereTheLastLeftIt) {
  // The house just below the box: the box's bottom face puts the ball at row 77, on the house.
  Place(HappyHouse, 130, 80, 18, 16);
  HappyHouse.type = HappyHouse.typeofs = 8;
  PutBall(0, 136, 75, 0.4f, -0.3f, 0);
  DoSpecials();
  EXPECT_EQ(BallBlob.type, 1);
  EXPECT_EQ(HappyHouse.type, 7);
  EXPECT_EQ(Player[0].score, 1000u + 1100u);
  EXPECT_EQ(CurrentMonoWave.which, kHouseSound);
  // Off the house's top face: back above it, heading up again.
  EXPECT_EQ(Ball[0].y, 75);
  EXPECT_EQ(Ball[0].sy, -0.3f);
}

TEST_F(SpecialsTest, ClosedBoxOpensAgainOnceTheTemporaryBallsAreGone) {
  BallBlob.type = kBoxClosed;
  MoveSpriteListToInfo(&Sprite, &SpriteHead, "BALL BLOB 9");
  DrawSprite(BallBlob.x, BallBlob.y, Sprite, Vaddr2);
  Max.balls = 3;
  DoSpecials();
  EXPECT_EQ(BallBlob.type, kBoxClosed);
  EXPECT_TRUE(Shows(Vaddr2, "BALL BLOB 9", BallBlob.x, BallBlob.y));
  Max.balls = 2;
  DoSpecials();
  EXPECT_EQ(BallBlob.type, 0);
  // The shutter is gone: the empty box over the playfield, nothing of the closed one left.
  SpriteList empty = Entry("BALL BLOB");
  for (int j = 0; j < 16; ++j)
    for (int k = 0; k < 16; ++k) {
      const uint8_t want = empty->data[16 * j + k] ? empty->data[16 * j + k] : kField;
      ASSERT_EQ(static_cast<uint8_t>(Vaddr2[320 * (BallBlob.y + j) + BallBlob.x - 1 + k]), want) << k << "," << j;
    }
}

// ---- The happy house ------------------------------------------------------------------

TEST_F(SpecialsTest, HappyHouseActivatesOnItsEighthHitFasterEachTime) {
  Max.balls = 0;
  SetupStdBricks(0);
  Max.balls = 2;
  // Bricks over the house (120..138, 140..156): columns 1 to 3, rows 10 to 12.
  const unsigned want[] = {1100, 100, 100, 100, 100, 100, 100, 2100};
  for (int hit = 0; hit < 8; ++hit) {
    SCOPED_TRACE(testing::Message() << "hit " << hit + 1);
    Player[0].score = 0;
    HitFromTheLeft(HappyHouse, 0);
    EXPECT_EQ(Player[0].score, want[hit]);
    EXPECT_EQ(HappyHouse.type, 7 - hit);
    EXPECT_EQ(HappyHouse.typeofs, 7 - hit);  // its turns come faster
    EXPECT_EQ(CurrentMonoWave.which, kHouseSound);
    if (hit == 0) {
      for (int c = 1; c <= 3; ++c)
        for (int r = 10; r <= 12; ++r) EXPECT_EQ(Brick[15 * c + r].alive, False) << c << "," << r;
      EXPECT_EQ(Brick[15 * 4 + 11].alive, True);
      EXPECT_EQ(Brick[15 * 2 + 13].alive, True);
    }
  }
  EXPECT_EQ(HappyHouse.ex, kHouseActivated);
  EXPECT_EQ(Player[0].numOfTimesMrHappyActivated, 1u);
  EXPECT_TRUE(Shows(Vaddr2, "HAPPY HOUSE", HappyHouse.x, HappyHouse.y));

  // Activated, or with its men out, it only bounces.
  for (int ex : {kHouseActivated, kHouseMenOut}) {
    HappyHouse.ex = ex;
    HappyMen[0].ttl = 1000;
    Player[0].score = 0;
    HitFromTheLeft(HappyHouse, 0);
    EXPECT_EQ(Player[0].score, 0u);
    EXPECT_EQ(HappyHouse.type, 0);
    EXPECT_EQ(Ball[0].sx, -1.2f);
  }

  // Idle again after a stay: the next hit pays for clearing its bricks again.
  HappyHouse.type = HappyHouse.typeofs = 8;
  HappyHouse.ex = 2;
  Brick[15 * 2 + 11].alive = True;
  Player[1].score = 0;
  HitFromTheLeft(HappyHouse, 1);
  EXPECT_EQ(Player[1].score, 1100u);
  EXPECT_EQ(Brick[15 * 2 + 11].alive, False);
  EXPECT_EQ(HappyHouse.type, 7);
}

// ---- The black hole -------------------------------------------------------------------

// The three balls a release by player p makes with the generator seeded as given, drawn in
// the game's order for each: d1, d2, s, t, v, w.
std::vector<PosStruct> ExpectedBalls(unsigned seed, int p) {
  srand(seed);
  std::vector<PosStruct> v;
  for (int n = 0; n < 3; ++n) {
    const int d1 = rand() % 6, d2 = rand() % 6, s = rand() % 2, t = rand() % 2, vv = rand() % 2, w = rand() % 3;
    PosStruct b{};
    b.x = static_cast<real>(p == 0 ? 153 + 8 + 3 + d1 : 153 - 4 - 3 - d1);
    b.y = static_cast<real>(s == 0 ? 105 - d2 : 105 + d2);
    b.sx = static_cast<real>((1.25 + w) * (p == 0 ? 1 : -1));
    b.sy = static_cast<real>((1 + vv) * (t == 0 ? -1 : 1));
    b.cx = b.x + 2;
    b.cy = b.y + 2;
    b.width = b.height = 4;
    b.ttl = 500;
    b.type = p;
    v.push_back(b);
  }
  return v;
}

TEST_F(SpecialsTest, HoleOfferingNothingOnlyBounces) {
  srand(77);
  const int next = rand();
  srand(77);
  HitFromTheLeft(BlackHole, 0);
  EXPECT_EQ(Ball[0].x, 148);
  EXPECT_EQ(Ball[0].sx, -1.2f);
  EXPECT_EQ(CurrentMonoWave.which, kHoleSound);
  EXPECT_EQ(Max.balls, 2);
  EXPECT_EQ(Player[0].score, 0u);
  EXPECT_EQ(rand(), next) << "no random number drawn";
}

TEST_F(SpecialsTest, MultiBallFliesAtTheOpponentInTheReleasersColoursAfterAWhiteFlash) {
  for (int p : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "released by player " << p + 1);
    Fresh();
    BallBlob.type = kBoxFull;
    BlackHole.type = 1;
    SetPal(0, 0, 0, 0);
    SetPal(20, 33, 22, 11);
    const std::array<char, 3> before20 = Pal(20), before255 = Pal(254);
    const std::vector<PosStruct> want = ExpectedBalls(4321, p);
    srand(4321);
    PosStruct& b = p == 0 ? PutBall(0, 149, 103, 1.2f, 0.3f, 0) : PutBall(1, 161, 103, -1.2f, 0.3f, 1);
    const pc::Cycles t0 = vumo_test::Now();
    DoSpecials();

    // The ball came through the hole, on the opponent's side, still on its way.
    EXPECT_EQ(b.x, p == 0 ? 163 : 147);
    EXPECT_EQ(b.sx, p == 0 ? 1.2f : -1.2f);
    ASSERT_EQ(Max.balls, 5);
    for (int n = 0; n < 3; ++n) {
      SCOPED_TRACE(testing::Message() << "ball " << n + 2);
      const PosStruct& got = Ball[n + 2];
      EXPECT_EQ(got.x, want[n].x);
      EXPECT_EQ(got.y, want[n].y);
      EXPECT_EQ(got.sx, want[n].sx);
      EXPECT_EQ(got.sy, want[n].sy);
      EXPECT_EQ(got.cx, want[n].cx);
      EXPECT_EQ(got.cy, want[n].cy);
      EXPECT_EQ(got.width, 4);
      EXPECT_EQ(got.ttl, 500);
      EXPECT_EQ(got.type, p);
      EXPECT_EQ(got.count, 0);
      EXPECT_EQ(got.exSX, 0);
    }
    EXPECT_EQ(BallBlob.type, kBoxClosed);
    EXPECT_EQ(BlackHole.type, 0);
    EXPECT_EQ(Player[p].score, 5000u);
    EXPECT_EQ(Player[p].numOfTimesMultiBallReleased, 1u);
    EXPECT_EQ(Player[1 - p].score, 0u);
    EXPECT_EQ(Player[p].numOfTimesMrHappyReleased, 0u);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(Pal(236 + j), Pal((p == 0 ? 240 : 244) + j)) << j;

    // The flash: white on the screen at some retrace, then the palette as it was.
    bool white = false;
    for (const auto& dac : host().shown) white = white || (dac[0] >= 50 && dac[1] >= 50 && dac[2] >= 50);
    EXPECT_TRUE(white) << "black never showed near white";
    EXPECT_EQ(Pal(20), before20);
    EXPECT_EQ(Pal(254), before255);
    EXPECT_GT(vumo_test::Now() - t0, 1193181u / 10) << "the game waits for the flash";
  }
}

// The player's wish for less flashing, for one test: as the game was again at its end.
struct LessFlashing {
  explicit LessFlashing(bool on) { ReduceFlashing = on ? True : False; }
  ~LessFlashing() { ReduceFlashing = False; }
};

TEST_F(SpecialsTest, WithLessFlashingTheMultiBallDimsThePictureToHalfInsteadOfFlashingWhite) {
  // A colour a step: its index and three values read, its index and three values written.
  constexpr pc::Cycles kColour = 8 * pc::Machine::kBusCycle;
  struct Case {
    bool less;
    bool white;        // black showed near white at some retrace
    bool brighter;     // some colour showed brighter than it was
    bool halved;       // colour 20 showed at half its brightness
    uint64_t writes;   // values written to the DAC
    pc::Cycles held;   // machine time the release took, at least
  };
  // The flash: 64 steps to white and 64 back (all but the last colour); the dimming: 32
  // steps down and 32 up, every colour; the palette read first.
  const Case cases[] = {
      {false, true, true, false, 3 * (64 * 256 + 64 * 255), 256 * 4 + (64 * 256 + 64 * 255) * kColour},
      {true, false, false, true, 3 * (64 * 256), 256 * 4 + 64 * 256 * kColour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.less ? "less flashing" : "as the game was");
    LessFlashing wish(c.less);
    Fresh();
    BallBlob.type = kBoxFull;
    BlackHole.type = 1;
    SetPal(0, 0, 0, 0);
    SetPal(20, 33, 22, 11);
    SetPal(255, 63, 62, 61);
    std::array<std::array<char, 3>, 256> before{};
    for (int i = 0; i < 256; ++i) before[static_cast<size_t>(i)] = Pal(i);
    PutBall(0, 149, 103, 1.2f, 0.3f, 0);
    const pc::Cycles t0 = vumo_test::Now();
    const uint64_t w0 = vumo_test::M().vga.dac_writes();
    HitFromTheLeft(BlackHole, 0);
    ASSERT_EQ(Max.balls, 5);
    // The release's own four colours for the new balls come last.
    EXPECT_EQ(vumo_test::M().vga.dac_writes() - w0, c.writes + 4 * 3);
    // The rest of the release (the sound's start, which waits on the card) takes a few bus
    // cycles more.
    EXPECT_GE(vumo_test::Now() - t0, c.held);
    EXPECT_LT(vumo_test::Now() - t0, c.held + 64);
    bool white = false, brighter = false, halved = false;
    for (const auto& dac : host().shown) {
      white = white || (dac[0] >= 50 && dac[1] >= 50 && dac[2] >= 50);
      halved = halved || (dac[60] == 16 && dac[61] == 11 && dac[62] == 5);
      for (size_t i = 0; i < dac.size(); ++i)
        brighter = brighter || dac[i] > static_cast<uint8_t>(before[i / 3][i % 3]);
    }
    EXPECT_EQ(white, c.white);
    EXPECT_EQ(brighter, c.brighter);
    EXPECT_EQ(halved, c.halved);
    // Every colour as it was but the new balls' four; the last one too when only dimmed (the
    // flash leaves it white).
    for (int i = 0; i < 255; ++i) {
      if (i < 236 || i > 239) {
        EXPECT_EQ(Pal(i), before[static_cast<size_t>(i)]) << i;
      }
    }
    EXPECT_EQ(Pal(255), c.less ? before[255] : (std::array<char, 3>{63, 63, 63}));
  }
}

TEST_F(SpecialsTest, HappyMenSetOutForTheOpponentAndTheHouseIsOnTheCase) {
  HappyHouse.type = 0;
  HappyHouse.ex = kHouseActivated;
  BlackHole.type = 2;
  srand(9);
  const int next = rand();
  srand(9);
  HitFromTheLeft(BlackHole, 0);
  EXPECT_EQ(rand(), next) << "no random number drawn";
  EXPECT_EQ(Player[0].score, 5000u);
  EXPECT_EQ(Player[0].numOfTimesMrHappyReleased, 1u);
  EXPECT_EQ(Player[0].numOfTimesMultiBallReleased, 0u);
  EXPECT_EQ(BlackHole.type, 0);
  EXPECT_EQ(Max.balls, 2);
  EXPECT_EQ(HappyHouse.ex, kHouseMenOut);
  EXPECT_TRUE(Shows(Vaddr2, "HAPPY HOUSE IS ON THE CASE", HappyHouse.x, HappyHouse.y));
  EXPECT_EQ(Ball[0].x, 163);
  EXPECT_EQ(Ball[0].sx, 1.2f);
  // Beside the house on player two's side: at its right edge plus 2.
  EXPECT_EQ(HappyMen[0].x, 140);
  EXPECT_EQ(HappyMen[1].x, 140);
  EXPECT_EQ(HappyMen[0].y, 144);
  EXPECT_EQ(HappyMen[1].y, 148);
  EXPECT_EQ(HappyMen[0].cx, 142);
  EXPECT_EQ(HappyMen[0].type, 1);
  EXPECT_EQ(HappyMen[0].ttl, kMenStay);
}

TEST_F(SpecialsTest, SignOfferingBothReleasesBothWithOneHit) {
  BallBlob.type = kBoxFull;
  HappyHouse.type = 0;
  HappyHouse.ex = kHouseActivated;
  BlackHole.type = 3;
  PutBall(1, 161, 103, -1.2f, 0.3f, 1);  // player two's ball, from the right
  DoSpecials();
  EXPECT_EQ(Player[1].score, 10000u);
  EXPECT_EQ(Player[1].numOfTimesMultiBallReleased, 1u);
  EXPECT_EQ(Player[1].numOfTimesMrHappyReleased, 1u);
  EXPECT_EQ(BlackHole.type, 0);
  EXPECT_EQ(Max.balls, 5);
  EXPECT_EQ(BallBlob.type, kBoxClosed);
  EXPECT_EQ(HappyHouse.ex, kHouseMenOut);
  EXPECT_EQ(HappyMen[0].type, 0);  // for player one's paddle
  EXPECT_EQ(HappyMen[0].x, 120 - 5 - 2);
  EXPECT_EQ(HappyMen[0].ttl, kMenStay);
  // Beyond the hole, heading back into it.
  EXPECT_EQ(Ball[1].x, 147);
  EXPECT_EQ(Ball[1].sx, 1.2f);
}

TEST_F(SpecialsTest, MultiBallLengthensAStayOnlyWithMoreThanOneStepLeft) {
  struct {
    int ttl, want;
  } cases[] = {{2, 1002}, {1, 1}, {0, 0}, {-3, -3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ttl " << c.ttl);
    Fresh();
    BallBlob.type = kBoxFull;
    BlackHole.type = 1;
    HappyMen[0].ttl = c.ttl;
    HitFromTheLeft(BlackHole, 0);
    EXPECT_EQ(HappyMen[0].ttl, c.want);
  }
  // Men out: their step of this call comes first, then the 1000 more.
  Fresh();
  BallBlob.type = kBoxFull;
  BlackHole.type = 1;
  ReleaseHappyMen(0);
  HappyHouse.ex = kHouseMenOut;
  HappyMen[0].ttl = 150;
  HitFromTheLeft(BlackHole, 0);
  EXPECT_EQ(HappyMen[0].ttl, 1149);
}

TEST_F(SpecialsTest, OfTwoBallsInTheHoleTheFirstReleasesAndTheSecondBounces) {
  BallBlob.type = kBoxFull;
  BlackHole.type = 1;
  PutBall(0, 149, 103, 1.2f, 0.3f, 0);
  PutBall(1, 161, 103, -1.2f, 0.3f, 1);
  DoSpecials();
  EXPECT_EQ(Max.balls, 5);
  EXPECT_EQ(Player[0].numOfTimesMultiBallReleased, 1u);
  EXPECT_EQ(Player[1].numOfTimesMultiBallReleased, 0u);
  EXPECT_EQ(Player[1].score, 0u);
  EXPECT_EQ(Ball[1].x, 162);  // bounced back out of the right side
  EXPECT_EQ(Ball[1].sx, 1.2f);
}

// ---- The happy men --------------------------------------------------------------------

class HappyMenTest : public SpecialsTest {
 protected:
  // Released by player p with the house as the fixture has it; the house marked.
  static void Release(int p) {
    HappyHouse.type = 0;
    HappyHouse.ex = kHouseMenOut;
    ReleaseHappyMen(p);
  }
  // Steps until the men hold a paddle; the number of steps, or -1 after limit.
  static int StepsToArrive(int limit) {
    for (int n = 1; n <= limit; ++n) {
      MoveHappyMen();
      if (HappyMen[0].type >= 2) return n;
    }
    return -1;
  }
};

TEST_F(HappyMenTest, MenWalkToTheirPlacesAboveAndBelowTheOpponentsPaddleAndHoldIt) {
  struct Case {
    int p;          // the releasing player
    int paddleY;    // the target paddle's top edge
    int holdType;   // HappyMen[0].type once they hold it
  } cases[] = {{0, 100, 3}, {0, 30, 3}, {1, 150, 2}, {1, 168, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "released by player " << c.p + 1 << ", paddle at " << c.paddleY);
    Fresh();
    const int target = 1 - c.p;
    Player[target].y = static_cast<real>(c.paddleY);
    Player[target].cy = static_cast<real>(c.paddleY + 10);
    Release(c.p);
    const int startX = c.p == 0 ? 140 : 113;
    EXPECT_EQ(HappyMen[0].x, startX);
    // One pixel a step on each axis; lined up with the paddle's centre, they arrive the
    // step after, once both stand in their rows.
    const int across = std::abs(static_cast<int>(Player[target].cx) - (startX + 2));
    const int down0 = std::abs((c.paddleY - 7 - 5) - 144), down1 = std::abs((c.paddleY + 20 + 5) - 148);
    const int want = std::max({across + 1, down0, down1});
    EXPECT_EQ(StepsToArrive(400), want);
    EXPECT_EQ(HappyMen[0].type, c.holdType);
    for (const PosStruct& man : HappyMen) EXPECT_EQ(man.cx, Player[target].cx);
    EXPECT_EQ(HappyMen[0].y, c.paddleY - 12);
    EXPECT_EQ(HappyMen[1].y, c.paddleY + 25);
    EXPECT_EQ(HappyMen[0].ttl, kMenStay - want);

    // The held paddle answers neither up nor down, but still pulls back; the other moves.
    MovePlayerUp(static_cast<unsigned char>(target));
    MovePlayerDown(static_cast<unsigned char>(target));
    EXPECT_EQ(Player[target].y, c.paddleY);
    const real restX = Player[target].x;
    ChargePlayer(static_cast<unsigned char>(target));
    EXPECT_NE(Player[target].x, restX);
    MovePlayerDown(static_cast<unsigned char>(c.p));
    EXPECT_EQ(Player[c.p].y, 102);
    // Holding, they stay put.
    const PosStruct was = HappyMen[0];
    MoveHappyMen();
    EXPECT_EQ(HappyMen[0].x, was.x);
    EXPECT_EQ(HappyMen[0].y, was.y);
  }
}

TEST_F(HappyMenTest, WalkingMenDoNotHoldAndFollowAMovingPaddle) {
  Release(0);
  for (int n = 0; n < 20; ++n) MoveHappyMen();
  MovePlayerUp(1);  // not held while they walk
  EXPECT_EQ(Player[1].y, 98);
  const int steps = StepsToArrive(400);
  EXPECT_GT(steps, 0);
  EXPECT_EQ(HappyMen[0].y, 98 - 12);
  EXPECT_EQ(HappyMen[1].y, 98 + 25);
}

TEST_F(HappyMenTest, PaddleOffItsWholePixelsKeepsTheMenFromArriving) {
  Release(0);
  ASSERT_GT(StepsToArrive(400), 0);
  // Pulled back 0.18: the paddle's centre is no whole pixel, theirs always is.
  Release(0);
  Player[1].x = 262.18f;
  Player[1].cx = 264.18f;
  HappyMen[0].x = HappyMen[1].x = 262;
  HappyMen[0].cx = HappyMen[1].cx = 264;
  HappyMen[0].y = 88;
  HappyMen[1].y = 125;
  for (int n = 0; n < 50; ++n) {
    MoveHappyMen();
    ASSERT_EQ(HappyMen[0].type, 1) << "step " << n;
    ASSERT_GE(HappyMen[0].cx, 264);
    ASSERT_LE(HappyMen[0].cx, 265);
  }
  // At rest again, they arrive.
  Player[1].x = 262;
  Player[1].cx = 264;
  EXPECT_GT(StepsToArrive(5), 0);
}

TEST_F(HappyMenTest, TwoThousandthStepEndsTheStayAndTheHouseIsIdleAgain) {
  Release(0);
  for (int n = 1; n < kMenStay; ++n) DoSpecials();
  EXPECT_EQ(HappyHouse.ex, kHouseMenOut);
  EXPECT_EQ(HappyMen[0].type, 3);
  MovePlayerUp(1);
  EXPECT_EQ(Player[1].y, 100) << "held";
  DoSpecials();
  EXPECT_EQ(HappyHouse.ex, 0);
  EXPECT_EQ(HappyHouse.type, 8);
  EXPECT_EQ(HappyHouse.typeofs, 8);
  EXPECT_EQ(HappyMen[0].ttl, 0);
  MovePlayerUp(1);
  EXPECT_EQ(Player[1].y, 98) << "free again";
  // No more steps.
  const PosStruct was = HappyMen[0];
  DoSpecials();
  EXPECT_EQ(HappyMen[0].ttl, was.ttl);
}

// Whether the two men are drawn in buffer at their places (man 1 over man 0 where they
// overlap, as they are drawn).
::testing::AssertionResult MenIn(const char* buffer) {
  SpriteList man = SpriteHead;
  while (man && std::strcmp(man->info, "MR. HAPPY") != 0) man = man->next;
  std::map<int, uint8_t> want;
  for (const PosStruct& m : HappyMen)
    for (uint32_t j = 0; j < man->height; ++j)
      for (uint32_t k = 0; k < man->width; ++k)
        if (const uint8_t px = man->data[j * man->width + k])
          want[320 * (static_cast<int>(m.y) + static_cast<int>(j)) + static_cast<int>(m.x) - 1 + static_cast<int>(k)] = px;
  for (const auto& [at, px] : want)
    if (static_cast<uint8_t>(buffer[at]) != px)
      return ::testing::AssertionFailure() << "(" << at % 320 << "," << at / 320 << ") is "
                                           << int{static_cast<uint8_t>(buffer[at])} << ", not " << int{px};
  return ::testing::AssertionSuccess();
}

bool Untouched(const char* buffer, uint8_t fill) {
  for (int i = 0; i < kFrameBytes; ++i)
    if (static_cast<uint8_t>(buffer[i]) != fill) return false;
  return true;
}

// Pixels of the picture that are neither fill nor the playfield, outside the men's places
// when shown: what a missing erase would leave.
int Stray(const char* buffer, uint8_t fill, bool shown) {
  SpriteList man = SpriteHead;
  while (man && std::strcmp(man->info, "MR. HAPPY") != 0) man = man->next;
  int n = 0;
  for (int i = 0; i < kFrameBytes; ++i) {
    const uint8_t px = static_cast<uint8_t>(buffer[i]);
    if (px == fill || px == kField) continue;
    bool onMan = false;
    for (const PosStruct& m : HappyMen) {
      const int k = i % 320 - (static_cast<int>(m.x) - 1), j = i / 320 - static_cast<int>(m.y);
      onMan = onMan || (shown && k >= 0 && k < static_cast<int>(man->width) && j >= 0 && j < static_cast<int>(man->height));
    }
    n += !onMan;
  }
  return n;
}

TEST_F(HappyMenTest, OnTheDisplayTheyFlickerAsTheLastBallsDoAndHoldingTheyAreSteady) {
  constexpr uint8_t kCopied = 33;  // what the frame copy left on the display
  Release(0);
  std::memset(Vaddr2, kCopied, kFrameBytes);
  int shownSteps = 0, hiddenSteps = 0;
  // Walking: on the display, seen in the frames the flicker shows them (about two steps a
  // frame), neither drawn nor erased in the others; never in the virtual screen. The
  // display gets a frame copy every second step.
  for (int n = 0; n < 60; ++n) {
    const bool copied = n % 2 == 0;
    if (copied) std::memset(SegA000, kCopied, kFrameBytes);
    const int before = HappyMen[0].ttl;
    MoveHappyMen();
    ASSERT_EQ(HappyMen[0].type, 1);
    const bool shown = FlickerShown(HappyMen[0].ttl / 2);
    if (shown) {
      ++shownSteps;
      EXPECT_TRUE(MenIn(SegA000)) << "step " << n;
    } else {
      ++hiddenSteps;
      if (copied && !FlickerShown(before / 2)) {
        EXPECT_TRUE(Untouched(SegA000, kCopied)) << "step " << n;
      }
    }
    EXPECT_EQ(Stray(SegA000, kCopied, shown), 0) << "step " << n;
    EXPECT_TRUE(Untouched(Vaddr2, kCopied)) << "step " << n;
  }
  EXPECT_EQ(shownSteps, 32);
  EXPECT_EQ(hiddenSteps, 28);

  // Holding with 200 steps or more left: in the virtual screen, every step.
  ASSERT_GT(StepsToArrive(400), 0);
  for (int n = 0; n < 20; ++n) {
    std::memset(SegA000, kCopied, kFrameBytes);
    MoveHappyMen();
    EXPECT_TRUE(MenIn(Vaddr2));
    EXPECT_TRUE(Untouched(SegA000, kCopied));
  }
  // In the last 200: off the virtual screen, on the display when the flicker shows them.
  HappyMen[0].ttl = 200;
  std::memset(SegA000, kCopied, kFrameBytes);
  MoveHappyMen();
  EXPECT_EQ(HappyMen[0].ttl, 199);
  EXPECT_FALSE(MenIn(Vaddr2));
  EXPECT_TRUE(Untouched(SegA000, kCopied)) << "199 / 2 = 99: bit 2 clear, not seen";
  while (HappyMen[0].ttl > 191) MoveHappyMen();
  EXPECT_TRUE(MenIn(SegA000)) << "191 / 2 = 95: seen";
  // A multi-ball at 150 steps left: back in the virtual screen from the next step.
  HappyMen[0].ttl = 150 + 1000;
  MoveHappyMen();
  EXPECT_TRUE(MenIn(Vaddr2));
}

TEST_F(HappyMenTest, WithLessFlashingTheyAreOnTheDisplayInEveryFrameWhereTheyFlickered) {
  constexpr uint8_t kCopied = 33;
  // The countdown's frames as the flicker takes them: four seen, four not; all seen with less
  // flashing.
  for (bool less : {false, true}) {
    LessFlashing wish(less);
    std::string seen;
    for (int frames = 0; frames < 16; ++frames) seen += FlickerShown(frames) ? '+' : '-';
    EXPECT_EQ(seen, less ? "++++++++++++++++" : "----++++----++++") << less;
  }
  // The men walking, and in their last 200 steps: on the display at every step.
  LessFlashing wish(true);
  Release(0);
  for (int n = 0; n < 60; ++n) {
    std::memset(SegA000, kCopied, kFrameBytes);
    std::memset(Vaddr2, kCopied, kFrameBytes);
    MoveHappyMen();
    ASSERT_EQ(HappyMen[0].type, 1);
    EXPECT_TRUE(MenIn(SegA000)) << "step " << n;
    EXPECT_TRUE(Untouched(Vaddr2, kCopied)) << "step " << n;
  }
  ASSERT_GT(StepsToArrive(400), 0);
  HappyMen[0].ttl = 200;
  for (int n = 0; n < 20; ++n) {
    std::memset(SegA000, kCopied, kFrameBytes);
    MoveHappyMen();
    EXPECT_TRUE(MenIn(SegA000)) << "step " << n << " of the last 200";
  }
}

TEST_F(HappyMenTest, MenHoldingTheLowestPaddleStandOnTheScreen) {
  // A paddle as low as it goes: the man below it stands on rows 193 to 199.
  Player[1].y = 168;
  Player[1].cy = 178;
  Release(0);
  ASSERT_GT(StepsToArrive(400), 0);
  EXPECT_EQ(HappyMen[1].y, 193);
  MoveHappyMen();
  EXPECT_TRUE(MenIn(Vaddr2));
}

}  // namespace
