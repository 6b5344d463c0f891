// The specials' game logic: the ball box, the happy house and the black hole meeting the
// balls after every whole-pixel step. Hits fill the box and wear the house down; a ball in
// the black hole sets free what its sign offers: the multi-ball (three temporary balls at
// the opponent) and the happy men (who hold the opponent's paddle). Everything a hit earns
// goes to the ball's owner.
// Depends on: nothing. Owns: no globals.
#pragma once

constexpr int kBoxClosed = 9;        // BallBlob.type while the multi-ball's balls are in play
constexpr int kReleasedBalls = 3;    // balls of one multi-ball, in slots 2 to 4
constexpr int kReleasedTtl = 500;    // frames each of them lives

void DoSpecials();
//   the ball box reopened once its balls are gone, a step of the happy men while they are
//   out, then every live ball against the ball box, the happy house and the black hole:
//   sounds 5, 4 and 7, bounces, fills, activations, releases, points and statistics
