// The bounce off a fixed rectangle.
// Depends on: bounce.h. Owns: no globals.
#include "game/bounce.h"

#include <cstdlib>

namespace {

void Bounce(real& at, real& speed, real centre, int size, int objFrom, int objSize, int objCentre) {
  if (objCentre > centre) {
    // The extra pixel leaves a gap, as edges that just meet still count as touching in the brick
    // test: a ball of size 4 against an object at 100 goes to 95, its far edge at 99.
    at = static_cast<real>(objFrom - size - 1);
  } else if (objCentre < centre) {
    at = static_cast<real>(objFrom + objSize + 1);
  }
  speed = -speed;
}

}  // namespace

bool BoxFace(double ballFrom, int ballSize, int objFrom, int objSize) {
  // Holds only for a ball already touching: one wholly short of the object gives a negative depth,
  // which passes too.
  return (ballFrom + ballSize) - objFrom <= 1 || (static_cast<double>(objFrom) + objSize) - ballFrom <= 1;
}

bool RoundFace(double ballFrom, int ballSize, int objFrom, int objSize) {
  // The cast drops the fraction first, so an edge 1.5 pixels in passes here but not in BoxFace.
  return std::abs(static_cast<int>(objFrom - (ballFrom + ballSize))) <= 1 ||
         std::abs(static_cast<int>(ballFrom - (static_cast<double>(objFrom) + objSize))) <= 1;
}

void BounceOff(PosStruct& b, int x, int y, int width, int height, int cx, int cy, FaceTest face) {
  if (face(b.x, b.width, x, width)) {
    Bounce(b.x, b.sx, b.cx, b.width, x, width, cx);
  } else if (face(b.y, b.height, y, height)) {
    Bounce(b.y, b.sy, b.cy, b.height, y, height, cy);
  } else {
    // Both speeds turn before the step, so that it retraces the ball's path.
    b.sx = -b.sx;
    b.sy = -b.sy;
    b.x = static_cast<real>(static_cast<double>(b.x) + b.sx);
    b.y = static_cast<real>(static_cast<double>(b.y) + b.sy);
  }
}
