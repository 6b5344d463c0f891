// Match setup: every object of a match in its starting place. ResetOrvo runs the seven
// steps in the order below; each uses what the ones before it stored (Max, the paddles'
// centres, the brick field's layout). Random places come from the machine's rand().
// Depends on: nothing. Owns: no globals.
#pragma once

constexpr int kBricksAcross = 12;   // columns of the brick field of level 1
constexpr int kBricksDown = 15;     // rows of the brick field of level 1
constexpr int kBrickFieldX = 103;   // left edge of the brick field, before the modifier
constexpr int kNearBy = 25;         // centres this close in both directions are too near
constexpr int kZoomRows = 187;      // a zoom's y is startY plus rand mod (187 - its height)

void SetupMaxs();
//   the match's counts and limits in Max, the paddles' rest and pull-back x from "BLUE PADDLE"
void SetupPlayerPaddles();
//   both paddles at rest, y 100, full health, names, score and statistics cleared; ai kept
void SetupInitialBalls();
//   BallsInfo, and balls 0 and 1 just in front of their paddles, moving away from them
void SetupGoal();
//   the two goal markers from "GOOF BALL": bottom left and top right, outside the playfield
void SetupStdBricks(int modifier);
//   the 12 x 15 bricks column by column from (103 + modifier, 23), each a random look
void SetupGoalBrick();
//   the two columns of 27 goal bricks at x 40 and 279 - width, from row 25, 3 hits each
void SetupSpecials();
//   zooms, ball box, happy house, happy men's size, juke box, power-ups, the black hole,
//   and the bricks under the black hole cleared
