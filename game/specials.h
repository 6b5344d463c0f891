// The specials' game logic: the ball box, the happy house and the black hole meeting the
// balls after every whole-pixel step.
// Depends on: nothing. Owns: no globals.
#pragma once

void DoSpecials();
//   bounces, fills, activations and releases of the specials, for every live ball
