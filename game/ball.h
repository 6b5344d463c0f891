// Ball motion: every live ball one frame on, in whole-pixel steps with the collision checks
// after each, bouncing off the top and bottom walls; temporary balls expire here.
// Depends on: nothing. Owns: no globals.
#pragma once

void MoveBall();
//   one frame of every live ball: freeze (F5/F6 in debug mode), countdown, charged-shot decay,
//   walls, speed rules and moves; CheckIfHitPlayer, CheckIfHitBrick, DoSpecials after each step
