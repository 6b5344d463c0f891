// The bounce off a fixed rectangle that the ordinary bricks and the specials share: the face
// the ball met, then out of the rectangle on the side of its centre and turned round.
// Depends on: game/state.h. Owns: no globals.
#pragma once

#include "game/state.h"

// Whether a touching ball met a face of the object, along one axis.
using FaceTest = bool (*)(double ballFrom, int ballSize, int objFrom, int objSize);

bool BoxFace(double ballFrom, int ballSize, int objFrom, int objSize);
//   the ball box's faces: the ball is at most 1 pixel in
bool RoundFace(double ballFrom, int ballSize, int objFrom, int objSize);
//   the bricks', the house's and the hole's: less than 2 whole pixels in
void BounceOff(PosStruct& b, int x, int y, int width, int height, int cx, int cy, FaceTest face);
//   a side first, then the top or bottom: the ball goes out of the object on the side of
//   its centre (not moved when level with it) and turns round on that axis; a corner sends
//   it back the way it came, a step along its new speed
