// The happy men: their release beside the happy house, and each step of their stay: the
// walk to their places above and below the target paddle, the hold once they stand there,
// the count-down of the stay and the house starting over when it ends.
// Depends on: happymen.h, game/state.h, game/draw.h (the flicker), base/colours.h,
// screen/ (blit, screen, sprites), platform/dos.h (SegA000). Owns: no globals; moves the
// sprite cursor Sprite.
#include "game/happymen.h"

#include "base/colours.h"
#include "game/draw.h"
#include "game/state.h"
#include "platform/dos.h"
#include "screen/blit.h"
#include "screen/screen.h"
#include "screen/sprites.h"

namespace {

constexpr int kBeside = 2;           // gap between the house and the men at their release
constexpr int kClear = 5;            // rows between the paddle and the man above or below it
constexpr int kHouseHits = 8;        // hits an idle house needs to be activated again
constexpr int kWalkingTo1 = 0;       // HappyMen[0].type: walking to player one's paddle
constexpr int kWalkingTo2 = 1;       // ... to player two's
constexpr int kHolding = 2;          // added on arrival: 2 holds player one, 3 player two
constexpr int kStepsPerFrame = 2;    // steps of a frame with the two match balls

int X(real v) { return static_cast<int>(v); }

// Where the men are drawn and erased: on the display while they walk and in their last 200
// steps, where the next frame copy covers them, else in the virtual screen, steady. On the
// display they flicker as the multi-ball's last balls do; in a frame whose flicker hides them
// they are neither drawn nor erased there (null). The flicker runs on frames, about half the
// steps left.
char* MenBuffer() {
  const PosStruct& lead = HappyMen[0];
  if (lead.ttl < kMenFlickerBelow || lead.type < kHolding)
    return FlickerShown(lead.ttl / kStepsPerFrame) ? SegA000 : nullptr;
  return Vaddr2;
}

// One pixel toward the target row, none once there.
void StepToward(real& y, double target) {
  if (target > y) {
    y = static_cast<real>(y + 1.0);
  } else if (target < y) {
    y = static_cast<real>(y - 1.0);
  }
}

void Centre(PosStruct& man) { man.cx = static_cast<real>(man.x + man.width / 2); }

}  // namespace

void ReleaseHappyMen(int p) {
  PosStruct& lead = HappyMen[0];
  // Beside the house on the side of the paddle they go for: player 1 - p's.
  if (p == 0) {
    lead.x = static_cast<real>(HappyHouse.x + HappyHouse.width + kBeside);
    lead.type = kWalkingTo2;
  } else {
    lead.x = static_cast<real>(HappyHouse.x - lead.width - kBeside);
    lead.type = kWalkingTo1;
  }
  HappyMen[1].x = lead.x;
  lead.y = static_cast<real>(HappyHouse.y + HappyHouse.height / 4);
  HappyMen[1].y = static_cast<real>(HappyHouse.y + HappyHouse.height / 2);
  for (PosStruct& man : HappyMen) Centre(man);
  lead.ttl = kMenStay;
}

void MoveHappyMen() {
  PosStruct& lead = HappyMen[0];
  MoveSpriteListToInfo(&Sprite, &SpriteHead, "MR. HAPPY");
  const SpriteList picture = Sprite;

  // Erased where the last step drew them: the buffer of the values as they stand now.
  if (char* from = MenBuffer())
    for (const PosStruct& man : HappyMen) EraseSprite(X(man.x), X(man.y), picture, static_cast<char>(kPlayfieldColor), from);

  lead.ttl--;
  if (lead.ttl <= 0) {
    // The stay is over: the house is idle and needs its eight hits again.
    HappyHouse.type = kHouseHits;
    HappyHouse.typeofs = kHouseHits;
    HappyHouse.ex = 0;
  }

  if (lead.type == kWalkingTo1 || lead.type == kWalkingTo2) {
    const PlayerInfoStruct& p = Player[lead.type];
    // They line up with the paddle's centre one pixel a step; arrival is seen the step after.
    const bool lined = lead.cx == p.cx && HappyMen[1].cx == p.cx;
    for (PosStruct& man : HappyMen) {
      if (man.cx > p.cx) {
        man.x = static_cast<real>(man.x - 1.0);
      } else if (man.cx < p.cx) {
        man.x = static_cast<real>(man.x + 1.0);
      }
    }
    const double above = static_cast<double>(p.y) - lead.height - kClear;
    const double below = static_cast<double>(p.y) + p.height + kClear;
    StepToward(lead.y, above);
    StepToward(HappyMen[1].y, below);
    if (lined && lead.y == above && HappyMen[1].y == below) lead.type += kHolding;
    for (PosStruct& man : HappyMen) Centre(man);
  }

  if (char* to = MenBuffer())
    for (const PosStruct& man : HappyMen) DrawSprite(X(man.x), X(man.y), picture, to);
}
