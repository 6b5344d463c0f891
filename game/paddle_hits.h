// Paddle hits: a ball touching a paddle gets its new direction from where it met the
// paddle, takes the hitter's colour (match balls), is pushed out of the paddle and, from a
// pulled-back paddle whose charge was let go, leaves as a charged (or super) shot.
// Depends on: nothing. Owns: no globals.
#pragma once

void CheckIfHitPlayer();
//   every live ball against both paddles: sound 2, angle, owner and colour, push-out,
//   charged shot with sound 8, and the hit statistics
