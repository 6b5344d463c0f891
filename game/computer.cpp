// The computer player. Each frame it looks at the balls coming at its paddle (between the
// brick field and the paddle, moving its way), picks one to follow by its level's score,
// and steers toward that ball's centre at the paddle's 2 pixels a frame; okay and hard
// pull back when a single ball is at the height where a charged shot pays. Nothing is
// remembered from one frame to the next.
// Depends on: computer.h, game/state.h, base/layout.h. Owns: no globals.
#include "game/computer.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "base/layout.h"
#include "game/state.h"

namespace {

constexpr int kFarRight = 9999;     // the left paddle's bound before any ball: beyond every x
constexpr int kFarLeft = 0;         // the right paddle's bound before any ball

int Trunc(double v) { return static_cast<int>(v); }

// Toward a followed ball's centre: down while the paddle's centre is above it, up while it
// is below; level with it, the given answer.
unsigned char Follow(const PlayerInfoStruct& p, const PosStruct& c, unsigned char level) {
  if (p.cy < c.cy) return kAiDown;
  if (p.cy > c.cy) return kAiUp;
  return level;
}

// The hard player's own target while nothing comes at it: the ball the opponent is about
// to meet, or else the ball nearest its own side. -1 only when there is no ball at all.
int OwnTarget(const PlayerInfoStruct& p) {
  int target = -1;
  // Left of the middle it watches the right paddle, right of it the left one.
  if (p.x < kMiddleX) {
    const PlayerInfoStruct& o = Player[1];
    int bound = kFarRight;
    for (int k = 0; k < Max.balls; ++k) {
      const PosStruct& b = Ball[k];
      if (static_cast<double>(b.y) + b.height > o.y && static_cast<double>(o.y) + o.height > b.y && b.sx > 0 &&
          b.cx > static_cast<real>(BricksInfo.endX))
        return k;
      if (b.x < bound) {
        target = k;
        bound = Trunc(b.x);
      }
    }
  } else if (p.x > kMiddleX) {
    const PlayerInfoStruct& o = Player[0];
    int bound = kFarLeft;
    for (int k = 0; k < Max.balls; ++k) {
      const PosStruct& b = Ball[k];
      if (static_cast<double>(b.y) + b.height > o.y && static_cast<double>(o.y) + o.height > b.y && b.sx < 0 &&
          b.cx < static_cast<real>(BricksInfo.startX))
        return k;
      if (b.x > bound) {
        target = k;
        bound = Trunc(b.x);
      }
    }
  }
  return target;
}

// One ball to follow: easy only steers; okay and hard charge while its centre lies in the
// window from half a paddle width below the paddle's top to as far below its centre.
unsigned char OneBall(const PlayerInfoStruct& p, const PosStruct& c) {
  switch (p.aiLevel) {
    case kAiEasy:
      return Follow(p, c, kAiNone);
    case kAiOkay:
    case kAiHard: {
      const int h = p.width / 2;
      if (static_cast<double>(p.y) + h < c.cy && c.cy < static_cast<double>(p.cy) + h) return kAiCharge;
      return Follow(p, c, kAiNone);
    }
    default:
      return kAiNone;
  }
}

// A candidate's score at the paddle's level: the lowest is followed. Scores are worked out
// in double precision and truncated once, from the exact value.
int64_t Score(const PlayerInfoStruct& p, const PosStruct& c) {
  switch (p.aiLevel) {
    case kAiEasy:  // nearest the screen's top-left corner
      return static_cast<int64_t>(static_cast<double>(c.y) * c.y + static_cast<double>(c.x) * c.x);
    case kAiOkay:  // nearest the paddle's centre
      return static_cast<int64_t>(sqr(Trunc(static_cast<double>(c.cx) - p.cx), 2)) +
             sqr(Trunc(static_cast<double>(c.cy) - p.cy), 2);
    default: {  // hard: in line with the centre, or above it level with the top edge
      const int a = std::abs(Trunc(static_cast<double>(c.cx) - p.cx));
      const int e = c.cy < p.cy ? std::abs(Trunc(static_cast<double>(c.cy) - p.y))
                                : std::abs(Trunc(static_cast<double>(c.cy) - p.y + p.height));
      return (static_cast<double>(a) * a * 0.75 == 0 || sqr(e, 2) == 0) ? 0 : 1;
    }
  }
}

}  // namespace

int sqr(int num, int exp) {
  // Unsigned, so that a product too big for 32 bits wraps as the machine's did.
  uint32_t product = 1;
  for (int k = 0; k < exp; ++k) product *= static_cast<uint32_t>(num);
  return static_cast<int32_t>(product);
}

unsigned char AIMovePlayer(unsigned char which) {
  const PlayerInfoStruct& p = Player[which];

  // The balls coming at the paddle: between the brick field and it, moving its way.
  unsigned char coming[kBalls];
  int n = 0;
  if (static_cast<real>(BricksInfo.startX) > p.x) {
    for (int k = 0; k < Max.balls && n < kBalls; ++k)
      if (Ball[k].sx < 0 && Ball[k].cx < static_cast<real>(BricksInfo.startX)) coming[n++] = static_cast<unsigned char>(k);
  } else if (static_cast<real>(BricksInfo.endX) < p.x) {
    for (int k = 0; k < Max.balls && n < kBalls; ++k)
      if (Ball[k].sx > 0 && Ball[k].cx > static_cast<real>(BricksInfo.endX)) coming[n++] = static_cast<unsigned char>(k);
  }

  if (n == 0) {
    // Only the hard player moves with nothing coming; its own target counts as coming.
    if (p.aiLevel != kAiHard) return kAiNone;
    const int t = OwnTarget(p);
    if (t < 0) return kAiNone;
    coming[n++] = static_cast<unsigned char>(t);
  }
  if (n == 1) return OneBall(p, Ball[coming[0]]);

  // Several: the first with the lowest score; level with it, charge.
  if (p.aiLevel != kAiEasy && p.aiLevel != kAiOkay && p.aiLevel != kAiHard) return Follow(p, Ball[0], kAiCharge);
  int target = coming[0];
  int64_t best = std::numeric_limits<int64_t>::max();
  for (int j = 0; j < n; ++j) {
    const int64_t s = Score(p, Ball[coming[j]]);
    if (s < best) {
      best = s;
      target = coming[j];
    }
  }
  return Follow(p, Ball[target], kAiCharge);
}
