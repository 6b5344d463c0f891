// The computer player: what a paddle played by the computer does this frame.
// Depends on: nothing. Owns: no globals.
#pragma once

constexpr unsigned char kAiDown = 0;    // move the paddle down
constexpr unsigned char kAiUp = 1;      // move the paddle up
constexpr unsigned char kAiCharge = 2;  // pull the paddle back
constexpr unsigned char kAiNone = 99;   // leave it

unsigned char AIMovePlayer(unsigned char which);
//   the computer's move for player which: kAiDown, kAiUp, kAiCharge or kAiNone
