// The specials' game logic after every whole-pixel step of a ball.
// Depends on: specials.h. Owns: no globals.
#include "game/specials.h"

// Nothing meets the ball box, the happy house or the black hole yet (their logic comes later).
void DoSpecials() {}
