// The computer player: what a paddle played by the computer does this frame, decided from
// this frame alone (which balls come at it, which one to follow, whether to charge), and
// the integer power the decision uses.
// Depends on: nothing. Owns: no globals.
#pragma once

constexpr unsigned char kAiDown = 0;    // move the paddle down
constexpr unsigned char kAiUp = 1;      // move the paddle up
constexpr unsigned char kAiCharge = 2;  // pull the paddle back
constexpr unsigned char kAiNone = 99;   // leave it

constexpr int kAiEasy = 0;  // follows the ball nearest the screen's top-left corner; never charges
constexpr int kAiOkay = 1;  // follows the ball nearest its centre; charges in the window
constexpr int kAiHard = 2;  // as okay, and watches the other side when nothing comes

unsigned char AIMovePlayer(unsigned char which);
//   the computer's move for player which: kAiDown, kAiUp, kAiCharge or kAiNone. A level
//   other than 0 to 2 answers kAiNone, or with several balls coming follows Ball[0]
int sqr(int num, int exp);
//   num multiplied into 1, exp times (1 for exp <= 0), in 32-bit integers that wrap
