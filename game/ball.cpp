// Ball motion: each frame every live ball is frozen (debug), counted down (temporary balls),
// decayed (charged shots), bounced off the top and bottom walls, held to its speed rules and
// moved, one whole pixel at a time with the paddle, brick and special checks after every
// step and the fraction of its speed added at the end without them.
// Depends on: ball.h, base/scancodes.h, game/ (state, paddle_hits, brick_hits, specials),
// input/keyboard.h, sound/sound.h. Owns: no globals.
#include "game/ball.h"

#include <cstdlib>

#include "base/scancodes.h"
#include "game/brick_hits.h"
#include "game/paddle_hits.h"
#include "game/specials.h"
#include "game/state.h"
#include "input/keyboard.h"
#include "sound/sound.h"

namespace {

constexpr char kWallSound = 7;      // a bounce off the top or bottom wall
constexpr double kSlowDown = 0.1;   // taken off a speed above its soft limit each frame
constexpr double kMinSX = 1.0;      // slowest horizontal speed: a pixel a frame
constexpr double kMinSY = 0.1;      // slowest vertical speed
constexpr real kCentre = 2.0f;      // cx, cy = x, y + 2 whatever the ball's size

// The soft limit: a faster ball loses a tenth each frame until it is back within it.
void SoftLimit(real& s, real limit) {
  if (s > limit) s = static_cast<real>(s - kSlowDown);
  if (s < -limit) s = static_cast<real>(s + kSlowDown);
}

// The minimum: a speed below it (negative zero counts as zero, and goes positive) is raised
// to it; the stored reals themselves pass the test.
void Minimum(real& s, double least) {
  if (s >= 0 && s < least) s = static_cast<real>(least);
  if (s > -least && s < 0) s = static_cast<real>(-least);
}

void Checks() {
  CheckIfHitPlayer();
  CheckIfHitBrick();
  DoSpecials();
}

// Whole-pixel steps along one axis while the step count is within the current speed, read
// afresh before every step since a hit may change it; then the rest of the speed, unchecked.
void Move(real& pos, real& centre, const real& speed) {
  for (int k = 1; k <= std::abs(static_cast<int>(speed)); ++k) {
    if (speed > 0) {
      pos = static_cast<real>(pos + 1.0);
    } else if (speed < 0) {
      pos = static_cast<real>(pos - 1.0);
    }
    centre = static_cast<real>(pos + kCentre);
    Checks();
  }
  pos = static_cast<real>(pos + (static_cast<double>(speed) - static_cast<int>(speed)));
  centre = static_cast<real>(pos + kCentre);
}

// Slot i's ball is gone: the later ones close up, keeping their order.
void RemoveBall(int i) {
  for (int j = i; j < Max.balls - 1; ++j) Ball[j] = Ball[j + 1];
  Max.balls--;
}

}  // namespace

void MoveBall() {
  // Max.balls is read afresh for every ball: the specials add balls during the steps.
  int i = 0;
  while (i < Max.balls) {
    PosStruct& b = Ball[i];
    if (DebugVumo == 1 && ((i == 0 && keys[kKeyF5] == 1) || (i == 1 && keys[kKeyF6] == 1))) {
      ++i;
      continue;
    }
    if (b.ttl > 0) {
      b.ttl--;
      if (b.ttl == 0) {
        // Slot i now holds the next ball, which still moves this frame.
        RemoveBall(i);
        continue;
      }
    }
    if (b.count > 0) {
      b.sx = static_cast<real>(static_cast<double>(b.sx) - b.exSX);
      b.count--;
    }
    // The walls are tested where the ball stood before this frame's move.
    bool bounced = false;
    if (static_cast<double>(b.y) + b.height > Border.maxY - 1) {
      b.y = static_cast<real>(Border.maxY - 1 - b.height);
      b.sy = -b.sy;
      bounced = true;
    } else if (b.y < Border.minY + 1) {
      b.y = static_cast<real>(Border.minY + 1);
      b.sy = -b.sy;
      bounced = true;
    }
    if (bounced) PlaySound(kWallSound);

    SoftLimit(b.sx, BallsInfo.maxSpeedX);
    Minimum(b.sx, kMinSX);
    Move(b.x, b.cx, b.sx);

    SoftLimit(b.sy, BallsInfo.maxSpeedY);
    Minimum(b.sy, kMinSY);
    Move(b.y, b.cy, b.sy);
    ++i;
  }
}
