// Paddle hits: the touch of a ball and a paddle. The ball's new direction comes only from
// where it met the paddle; a match ball takes the hitter's colours and becomes the hitter's;
// the ball is pushed out of the paddle; a pulled-back paddle whose charge is up fires the
// ball at the distance it was pulled back, a super shot from the last two pixels of the pull.
// Depends on: paddle_hits.h, base/ (colours, layout), game/state.h, screen/screen.h,
// input/keyboard.h, sound/sound.h. Owns: no globals.
#include "game/paddle_hits.h"

#include <cstdlib>

#include "base/colours.h"
#include "base/layout.h"
#include "game/state.h"
#include "input/keyboard.h"
#include "screen/screen.h"
#include "sound/sound.h"

namespace {

constexpr char kTouchSound = 2;          // every touch of a paddle
constexpr char kChargedSound = 8;        // a charged shot
constexpr real kSpdXInc = 8.0f;          // distance from the centre / this = horizontal speed
constexpr real kSpdYInc = 18.0f;         // distance from the centre / this = vertical speed
constexpr int kReach = 12;               // farthest distance from the centre that steers the ball
constexpr real kStraightSX = 1.2f;       // a ball without vertical speed, or met dead centre...
constexpr real kStraightSY = 0.2f;       // ...leaves like a served ball
constexpr real kCentreSX = 0.2f;         // a dead-centre hit leaves this slow (raised by the motion)
constexpr double kMiddle = kMiddleX;     // which paddle's front a ball is at
constexpr double kDecayPart = 0.1;       // a charged shot loses this part of its speed a frame, twice
constexpr int kDecayFrames = 2;          // frames of a charged shot's decay
constexpr int kSuperMargin = 2;          // pixels from the back limit that make a shot super

bool Touches(const PosStruct& b, const PlayerInfoStruct& p) {
  return static_cast<double>(b.x) + b.width >= p.x && b.x <= static_cast<double>(p.x) + p.width &&
         static_cast<double>(b.y) + b.height >= p.y && b.y <= static_cast<double>(p.y) + p.height;
}

// The ball and the paddle overlap in rows, edges that only meet not counting.
bool BesideInRows(const PosStruct& b, const PlayerInfoStruct& p) {
  return static_cast<double>(b.y) + b.height > p.y && static_cast<double>(p.y) + p.height > b.y;
}

// The direction from the point of the paddle the ball met; a match ball is handed over.
void Steer(PosStruct& b, int n, int p) {
  const PlayerInfoStruct& pl = Player[p];
  const int d = std::abs(static_cast<int>(static_cast<double>(b.cy) - pl.cy));
  if (d > kReach) return;
  if (b.cy > pl.cy && b.sy != 0) {
    b.sx = d / BallsInfo.spdXInc;
    b.sy = d / BallsInfo.spdYInc;
  } else if (b.cy < pl.cy && b.sy != 0) {
    b.sx = d / BallsInfo.spdXInc;
    b.sy = -(d / BallsInfo.spdYInc);
  } else {
    b.sx = kStraightSX;
    b.sy = kStraightSY;
  }
  if (p == 1) b.sx = -b.sx;
  if (d == 0) b.sx = p == 0 ? kCentreSX : -kCentreSX;
  if (n == 0 || n == 1) {
    // The ball's sprite is drawn in its four entries: copying the hitter's recolours it.
    for (int k = 0; k < kColoursEach; ++k) {
      char r, g, bl;
      GetPal(static_cast<char>(kPlayerColor[p] + k), &r, &g, &bl);
      SetPal(static_cast<char>(kBallColor[n] + k), r, g, bl);
    }
    b.type = p;
  }
}

// Out of the paddles: a ball that got behind either paddle is put beside it on the side of
// its centre and turned round; one at a front face is put in front of that face.
void PushOut(PosStruct& b) {
  const PlayerInfoStruct& left = Player[0];
  const PlayerInfoStruct& right = Player[1];
  if (static_cast<double>(b.x) + b.width < left.cx && BesideInRows(b, left)) {
    if (b.cx < left.cx) {
      b.x = static_cast<real>(static_cast<double>(left.x) - b.width - 1);
    } else if (b.cx > left.cx) {
      b.x = static_cast<real>(static_cast<double>(left.x) + left.width + 1);
    }
    b.sx = -b.sx;
  } else if (b.x > right.cx && BesideInRows(b, right)) {
    if (b.cx < right.cx) {
      b.x = static_cast<real>(static_cast<double>(right.x) - b.width - 1);
    } else if (b.cx > right.cx) {
      b.x = static_cast<real>(static_cast<double>(right.x) + right.width + 1);
    }
    b.sx = -b.sx;
  } else {
    // The angle has already pointed the ball away from the paddle.
    if (b.cx < kMiddle) {
      b.x = static_cast<real>(static_cast<double>(left.x) + left.width + 1);
    } else if (b.cx > kMiddle) {
      b.x = static_cast<real>(static_cast<double>(right.x) - b.width - 1);
    }
  }
}

// A paddle behind its rest position whose charge key is up fires the ball at the distance
// it was pulled back, and is at rest again at once (its centre follows at the next move).
void ChargedShot(PosStruct& b, int p) {
  PlayerInfoStruct& pl = Player[p];
  if (keys[Ctrls[p].charge] != 0) return;
  if (p == 0) {
    if (!(Max.player1Forward > pl.x)) return;
    PlaySound(kChargedSound);
    pl.numOfChargedShotsDone++;
    if (pl.x <= Max.player1Back + kSuperMargin) pl.numOfSuperShotsDone++;
    const double pulled = Max.player1Forward - static_cast<double>(pl.x);
    b.exSX = static_cast<real>(pulled * kDecayPart);
    b.sx = static_cast<real>(pulled);
    b.count = kDecayFrames;
    b.x = static_cast<real>(Max.player1Forward + pl.width + 1);
    pl.x = static_cast<real>(Max.player1Forward);
  } else {
    if (!(Max.player2Forward < pl.x)) return;
    PlaySound(kChargedSound);
    pl.numOfChargedShotsDone++;
    if (pl.x >= Max.player2Back - kSuperMargin) pl.numOfSuperShotsDone++;
    const double pulled = static_cast<double>(pl.x) - Max.player2Forward;
    b.exSX = static_cast<real>(-(pulled * kDecayPart));
    b.sx = static_cast<real>(-pulled);
    b.count = kDecayFrames;
    b.x = static_cast<real>(Max.player2Forward - b.width - 1);
    pl.x = static_cast<real>(Max.player2Forward);
  }
  pl.sx = Max.playerSX;
}

}  // namespace

void CheckIfHitPlayer() {
  BallsInfo.spdXInc = kSpdXInc;
  BallsInfo.spdYInc = kSpdYInc;
  for (int p = 0; p < kPlayers; ++p) {
    for (int n = 0; n < Max.balls; ++n) {
      PosStruct& b = Ball[n];
      if (!Touches(b, Player[p])) continue;
      PlaySound(kTouchSound);
      Player[p].numHit++;
      Steer(b, n, p);
      PushOut(b);
      ChargedShot(b, p);
    }
  }
}
