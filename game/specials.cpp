// The specials' game logic after every whole-pixel step of a ball: the bounces off the ball
// box, the happy house and the black hole, the clearing of the bricks over the box and the
// house on their first hit, the box filling up and closing, the house counting down to its
// activation, and the black hole's releases with the white flash of the multi-ball.
// Depends on: specials.h, game/state.h, game/bounce.h, game/happymen.h, base/ (colours,
// config), screen/ (blit, screen, sprites), sound/sound.h, platform/dos.h (rand). Owns: no globals; moves the
// sprite cursor Sprite.
#include "game/specials.h"

#include "base/colours.h"
#include "base/config.h"
#include "game/bounce.h"
#include "game/happymen.h"
#include "game/state.h"
#include "platform/dos.h"
#include "screen/blit.h"
#include "screen/screen.h"
#include "screen/sprites.h"
#include "sound/sound.h"

namespace {

constexpr char kPlayfield = static_cast<char>(kPlayfieldColor);  // cleared bricks and pictures
constexpr char kHouseSound = 4;        // a ball meets the happy house
constexpr char kBoxSound = 5;          // a ball meets the ball box
constexpr char kHoleSound = 7;         // a ball meets the black hole
constexpr int kHouseIdleTill = 90;     // HappyHouse.ex up to here: idle (its animation frame)
constexpr int kHouseFresh = 8;         // HappyHouse.type of an idle house nobody has hit
constexpr int kDimSteps = 32;          // unit steps from a full colour (63) to half of it and back
constexpr int kDacMask = 63;           // a colour register's six bits
constexpr int kOfferBalls = 1;         // BlackHole.type's part that offers the multi-ball
constexpr int kOfferMen = 2;           // ... and the part that offers the happy men
constexpr int kMatchBalls = 2;         // Ball[0] and Ball[1], which live the whole match
constexpr int kLongerStay = 1000;      // steps a multi-ball adds to the happy men's stay
constexpr int kFirstHitPoints = 1000;  // the first hit on the box, the bricks off the house
constexpr int kFillPoints = 100;       // a hit that fills the box or wears the house down
constexpr int kReadyPoints = 2000;     // the hit that fills the box or activates the house
constexpr int kReleasePoints = 5000;   // each release through the black hole

// Edges that only meet count as touching.
bool Touches(const PosStruct& b, const SpecialStruct& o) {
  return o.x <= static_cast<double>(b.x) + b.width && static_cast<double>(o.x) + o.width >= b.x &&
         o.y <= static_cast<double>(b.y) + b.height && static_cast<double>(o.y) + o.height >= b.y;
}

// Whether a touching ball met a face of the object rather than a corner (bounce.h): the ball
// box's faces take a ball at most 1 pixel in; the house's and the hole's less than 2 whole
// pixels.
void BounceOff(PosStruct& b, const SpecialStruct& o, FaceTest face) {
  BounceOff(b, o.x, o.y, o.width, o.height, o.cx, o.cy, face);
}

// Every brick touching the object goes, standing or not, without points or sound.
void ClearBricksOver(const SpecialStruct& o) {
  MoveSpriteListToInfo(&Sprite, &SpriteHead, "BRICK 1");
  for (int n = 0; n < Max.bricks; ++n) {
    BrickStruct& br = Brick[n];
    if (br.x + br.width >= o.x && o.x + o.width >= br.x && br.y + br.height >= o.y && o.y + o.height >= br.y) {
      EraseSprite(br.x, br.y, Sprite, kPlayfield, Vaddr2);
      br.alive = False;
    }
  }
}

void DrawEntry(const char* name, const SpecialStruct& at) {
  MoveSpriteListToInfo(&Sprite, &SpriteHead, name);
  DrawSprite(at.x, at.y, Sprite, Vaddr2);
}

// The ball box's state moves on with each hit: 1000 for the first (which also clears its
// bricks), 100 for each of the next six, 2000 for the one that fills it. Full or closed, it
// only bounces.
void HitBallBox(PosStruct& b) {
  PlayerInfoStruct& owner = Player[b.type];
  PlaySound(kBoxSound);
  BounceOff(b, BallBlob, BoxFace);
  if (BallBlob.type == 0) {
    ClearBricksOver(BallBlob);
    BallBlob.type = 1;
    owner.score += kFirstHitPoints;
  } else if (BallBlob.type >= 1 && BallBlob.type < kBoxFull - 1) {
    BallBlob.type++;
    owner.score += kFillPoints;
  } else if (BallBlob.type == kBoxFull - 1) {
    BallBlob.type = kBoxFull;
    owner.score += kReadyPoints;
    owner.numOfTimesMultiBallActivated++;
  }
}

// The idle house counts its hits down, each worth 100, and the last 2000 more; its first hit
// clears its bricks for 1000. Activated or with its men out, it only bounces.
void HitHappyHouse(PosStruct& b) {
  PlayerInfoStruct& owner = Player[b.type];
  PlaySound(kHouseSound);
  if (HappyHouse.type == kHouseFresh) {
    ClearBricksOver(HappyHouse);
    owner.score += kFirstHitPoints;
  }
  BounceOff(b, HappyHouse, RoundFace);
  if (HappyHouse.ex <= kHouseIdleTill && HappyHouse.type > 0) {
    owner.score += kFillPoints;
    HappyHouse.type--;
    HappyHouse.typeofs = HappyHouse.type;  // the fewer hits to go, the faster it turns
    if (HappyHouse.type == 0) {
      owner.score += kReadyPoints;
      owner.numOfTimesMrHappyActivated++;
      HappyHouse.ex = kHouseActivated;
      DrawEntry("HAPPY HOUSE", HappyHouse);
    }
  }
}

// Beyond the hole on the opponent's side, and the bounce's turn undone.
void ThroughTheHole(PosStruct& b, int p) {
  b.x = static_cast<real>(p == 0 ? BlackHole.x + BlackHole.width + 2 : BlackHole.x - b.width - 2);
  b.sx = -b.sx;
}

// In place of the white flash, for players sensitive to flashing: every colour fades to half
// its brightness and back, one unit a step, half as long as the flash.
void DimAndBack(const char (&before)[256][3]) {
  for (int back = 0; back < 2; ++back)
    for (int step = 0; step < kDimSteps; ++step)
      for (int i = 0; i < 256; ++i) {
        const auto c = [&](int k) {
          const int full = static_cast<unsigned char>(before[i][k]) & kDacMask;
          return static_cast<char>(back ? full : full / 2);
        };
        FadeColor(static_cast<char>(i), c(0), c(1), c(2));
      }
}

// Three temporary balls fly at the opponent from just beyond the hole, in the releasing
// player's colours, after a white flash that holds the game; the box closes until they are
// gone. A release always finds the two match balls alone: the box stays closed while any
// temporary ball lives.
void ReleaseMultiBall(int k) {
  const int p = Ball[k].type;
  if (HappyMen[0].ttl > 1) HappyMen[0].ttl += kLongerStay;  // men out stay longer
  Player[p].score += kReleasePoints;
  Player[p].numOfTimesMultiBallReleased++;
  BlackHole.type -= kOfferBalls;

  char before[256][3];  // the palette to fade back to
  GetAllPal(&before[0][0]);
  if (ReduceFlashing != False) {
    DimAndBack(before);
  } else {
    FadeTo(63, 63, 63, 0);
    FadeBack(before, 0);
  }

  BallBlob.type = kBoxClosed;
  const int ballWidth = Ball[k].width;
  for (int n = kMatchBalls; n < kMatchBalls + kReleasedBalls; ++n) {
    // Each an independent draw, in this order: across, down, up or down, vertical
    // direction, vertical speed, horizontal speed.
    const int d1 = rand() % 6, d2 = rand() % 6, s = rand() % 2, t = rand() % 2, v = rand() % 2, w = rand() % 3;
    PosStruct& nb = Ball[n];
    nb.x = static_cast<real>(p == 0 ? BlackHole.x + BlackHole.width + 3 + d1 : BlackHole.x - ballWidth - 3 - d1);
    nb.y = static_cast<real>(s == 0 ? BlackHole.cy - d2 : BlackHole.cy + d2);
    nb.sx = static_cast<real>(1.25 + w);
    if (p == 1) nb.sx = -nb.sx;
    nb.sy = static_cast<real>(1 + v);
    if (t == 0) nb.sy = -nb.sy;
    nb.width = Ball[0].width;
    nb.height = Ball[0].height;
    nb.cx = static_cast<real>(nb.x + nb.width / 2);
    nb.cy = static_cast<real>(nb.y + nb.height / 2);
    nb.ttl = kReleasedTtl;
    nb.type = p;
    nb.exSX = 0;
    nb.count = 0;
  }
  ThroughTheHole(Ball[k], p);
  Max.balls += kReleasedBalls;

  for (int j = 0; j < kColoursEach; ++j) {
    char r, g, bl;
    GetPal(static_cast<char>(kPlayerColor[p == 0 ? 0 : 1] + j), &r, &g, &bl);
    SetPal(static_cast<char>(kMultiBallColor + j), r, g, bl);
  }
}

// The happy men set out for the opponent's paddle and the house shows it is on the case.
void ReleaseMen(int k) {
  const int p = Ball[k].type;
  Player[p].score += kReleasePoints;
  Player[p].numOfTimesMrHappyReleased++;
  BlackHole.type -= kOfferMen;
  ReleaseHappyMen(p);
  HappyHouse.ex = kHouseMenOut;
  DrawEntry("HAPPY HOUSE IS ON THE CASE", HappyHouse);
  ThroughTheHole(Ball[k], p);
}

// The hole bounces every ball and sets free what its sign offers: one sign, one release of
// each; a sign offering both releases both with one hit.
void HitBlackHole(int k) {
  BounceOff(Ball[k], BlackHole, RoundFace);
  PlaySound(kHoleSound);
  if (BlackHole.type == 1 || BlackHole.type == 3) ReleaseMultiBall(k);
  if (BlackHole.type == 2 || BlackHole.type == 3) ReleaseMen(k);
}

}  // namespace

void DoSpecials() {
  // The box opens again once every temporary ball has gone.
  if (BallBlob.type == kBoxClosed && Max.balls < kMatchBalls + 1) {
    BallBlob.type = 0;
    MoveSpriteListToInfo(&Sprite, &SpriteHead, "CLOSED FOR BUSINESS");
    EraseSprite(BallBlob.x, BallBlob.y, Sprite, kPlayfield, Vaddr2);
    DrawEntry("BALL BLOB", BallBlob);
  }

  if (HappyHouse.ex == kHouseMenOut) MoveHappyMen();

  // Max.balls is read afresh: a release adds balls that are examined in this same call.
  for (int k = 0; k < Max.balls; ++k) {
    if (Touches(Ball[k], BallBlob)) HitBallBox(Ball[k]);
    if (Touches(Ball[k], HappyHouse)) HitHappyHouse(Ball[k]);
    if (Touches(Ball[k], BlackHole)) HitBlackHole(k);
  }
}
