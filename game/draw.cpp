// Playfield drawing: the brick field and goal bricks, and the specials with the happy
// house's animation and the black hole's sign.
// Depends on: draw.h, game/state.h, base/ (colours, config, layout), screen/ (blit, screen,
// sprites), platform/dos.h (rand). Owns: no globals; moves the sprite cursor Sprite.
#include "game/draw.h"

#include <cstdint>
#include <cstring>

#include "base/colours.h"
#include "base/config.h"
#include "base/layout.h"
#include "game/state.h"
#include "platform/dos.h"
#include "screen/blit.h"
#include "screen/screen.h"
#include "screen/sprites.h"

namespace {

constexpr int kGoalBrickHits = 3;         // a fresh goal brick; one look per hit left
constexpr int kBallBoxStates = 10;        // "BALL BLOB" and the nine after it
constexpr int kHouseFrames = 4;           // "HAPPY HOUSE" and the three after it
constexpr int kHouseIdleBelow = 90;       // HappyHouse.ex from here up: activated or men out
constexpr int kSignFrames = 15;           // frames a sign stands while both releases are ready
constexpr int kBothSignFrames = 50;       // frames the sign offering both stands
constexpr int kFlickerBit = 4;            // a flickering picture is seen while its count has it

// A picture without transparent pixels: every brick look is one.
bool Opaque(SpriteList s) {
  if (!s || !s->data || s->width == 0 || s->height == 0) return false;
  return std::memchr(s->data, 0, s->width * s->height) == nullptr;
}

// The bricks are most of what a frame draws, and their looks have no transparent pixel:
// such a look is copied row by row, the same bytes DrawSprite would store, without its
// test of every pixel; the narrow rows of bricks and goal bricks as two overlapping
// fixed-size moves, which the compiler turns into plain loads and stores. A picture that
// would leave the buffer (limit: its bytes) goes through DrawSprite.
void DrawLook(int x, int y, SpriteList s, bool opaque, char* where, int64_t limit) {
  if (!opaque) {
    DrawSprite(x, y, s, where);
    return;
  }
  const uint32_t w = s->width, h = s->height;
  const int64_t first = static_cast<int64_t>(kRowBytes) * y + (static_cast<int64_t>(x) - 1);
  const int64_t last = first + static_cast<int64_t>(kRowBytes) * (h - 1) + w - 1;
  if (first < 0 || last >= limit) {
    DrawSprite(x, y, s, where);
    return;
  }
  char* row = where + first;
  const unsigned char* src = s->data;
  if (w >= 8 && w <= 16) {
    for (uint32_t j = 0; j < h; ++j, row += kRowBytes, src += w) {
      std::memcpy(row, src, 8);
      std::memcpy(row + w - 8, src + w - 8, 8);
    }
  } else if (w >= 4 && w < 8) {
    for (uint32_t j = 0; j < h; ++j, row += kRowBytes, src += w) {
      std::memcpy(row, src, 4);
      std::memcpy(row + w - 4, src + w - 4, 4);
    }
  } else {
    for (uint32_t j = 0; j < h; ++j, row += kRowBytes, src += w) std::memcpy(row, src, w);
  }
}

// The cursor on entry steps of the named one.
void SpriteAt(const char* name, int steps) {
  MoveSpriteListToInfo(&Sprite, &SpriteHead, name);
  for (int k = 0; k < steps; ++k) MoveSpriteListForward(&Sprite);
}

// A new sign while both releases are ready: the multi-ball or the happy men, 4 in 9
// each, or both for longer, 1 in 9.
void ChooseSign() {
  BlackHole.ex = kSignFrames;
  const int r = rand() % 9;
  if (r == 8) {
    BlackHole.type = 3;
    BlackHole.ex = kBothSignFrames;
  } else {
    BlackHole.type = r % 2 == 0 ? 1 : 2;
  }
}

const char* SignOf(int type) {
  switch (type) {
    case 1: return "BALL BLOB READY";
    case 2: return "HOSPITAL READY";
    case 3: return "BALL BLOB AND HOSPITAL READY";
    default: return "THE BLACK HOLE";
  }
}

}  // namespace

// What the display shows of a picture drawn on it is only what a retrace catches before the
// next frame copy covers it: on the PC the beam caught it now and then, and it flickered.
// Our display is seen at retraces only, so the flicker is made regular: four frames seen,
// four not, by bit 2 of the countdown. A player who asked for less flashing sees them in
// every frame, steady.
boolean FlickerShown(int frames) {
  return ReduceFlashing != False || (frames & kFlickerBit) != 0 ? True : False;
}

void DrawBricks(char* where) {
  // Look by look, each look's bricks in their order: sorted into the looks in one pass
  // rather than every brick tested again for each look.
  static short byLook[kBrickLooks][kBricks];
  int count[kBrickLooks] = {};
  for (int i = 0; i < Max.bricks && i < kBricks; ++i) {
    const BrickStruct& b = Brick[i];
    const int t = b.type;
    if (b.alive == 1 && t >= 0 && t < kBrickLooks) byLook[t][count[t]++] = static_cast<short>(i);
  }
  const int64_t limit = BufferBytes(where);
  MoveSpriteListToInfo(&Sprite, &SpriteHead, "BRICK 1");
  for (int t = 0; t < kBrickLooks; ++t) {
    const bool opaque = Opaque(Sprite);
    for (int k = 0; k < count[t]; ++k) {
      const BrickStruct& b = Brick[byLook[t][k]];
      DrawLook(b.x, b.y, Sprite, opaque, where, limit);
    }
    MoveSpriteListForward(&Sprite);
  }
  MoveSpriteListToInfo(&Sprite, &SpriteHead, "GOAL BRICK");
  for (int s = 1; s <= kGoalBrickHits; ++s) {
    const bool opaque = Opaque(Sprite);
    for (int i = 0; i < Max.goalBricks; ++i) {
      const BrickStruct& b = GoalBrick[i];
      if (b.alive == s) DrawLook(b.x, b.y, Sprite, opaque, where, limit);
    }
    MoveSpriteListForward(&Sprite);
  }
}

void DrawSpecials(char* where) {
  // The ball box is drawn over itself every frame; a state without a picture draws nothing.
  if (BallBlob.type >= 0 && BallBlob.type < kBallBoxStates) {
    SpriteAt("BALL BLOB", BallBlob.type);
    if (Max.ballBlobs >= 1) DrawSprite(BallBlob.x, BallBlob.y, Sprite, where);
  }

  // The idle house turns its men every `type` frames: the fewer hits it still needs, the
  // faster. Its picture stays in Vaddr2 between steps, as nothing clears the playfield.
  if (HappyHouse.ex < kHouseIdleBelow && HappyHouse.type > 0) {
    HappyHouse.typeofs--;
    if (HappyHouse.typeofs <= 0) {
      HappyHouse.typeofs = HappyHouse.type;
      SpriteAt("HAPPY HOUSE", HappyHouse.ex);
      EraseSprite(HappyHouse.x, HappyHouse.y, Sprite, static_cast<char>(kPlayfieldColor), Vaddr2);
      HappyHouse.ex++;
      if (HappyHouse.ex >= kHouseFrames) HappyHouse.ex = 0;
      SpriteAt("HAPPY HOUSE", HappyHouse.ex);
      DrawSprite(HappyHouse.x, HappyHouse.y, Sprite, Vaddr2);
    }
  }

  // The sign is also what a ball hitting the hole sets free, chosen here once a frame.
  const bool boxReady = BallBlob.type == kBoxFull;
  const bool houseReady = HappyHouse.ex == kHouseActivated;
  const char* sign = SignOf(0);
  if (boxReady && houseReady) {
    BlackHole.ex--;
    // Both became ready again before the last period's count ran out, with nothing
    // offered since the last release: a sign is chosen at once rather than none shown.
    if (BlackHole.ex <= 0 || BlackHole.type < 1 || BlackHole.type > 3) ChooseSign();
    sign = SignOf(BlackHole.type);
  } else if (boxReady) {
    BlackHole.type = 1;
    sign = SignOf(1);
  } else if (houseReady) {
    BlackHole.type = 2;
    sign = SignOf(2);
  }
  MoveSpriteListToInfo(&Sprite, &SpriteHead, sign);
  DrawSprite(BlackHole.x, BlackHole.y, Sprite, where);
}
