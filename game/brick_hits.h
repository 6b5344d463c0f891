// Brick hits: the balls against the goal bricks (three hits each, scored against the
// opponent's column, always pushed back out in front of the column) and against the
// ordinary bricks (one hit each, at most one brick per ball per call).
// Depends on: nothing. Owns: no globals.
#pragma once

void CheckIfHitBrick();
//   every live ball against the standing goal bricks, then against the ordinary bricks:
//   sounds 1 and 0, bounces, wear, scores, statistics, erased bricks in Vaddr2
