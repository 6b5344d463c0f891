// The end of a match: when a player's health falls below zero, the last picture of the
// match dims, the winner and fourteen statistics of both players are written over it, and
// the game asks whether to play again: Y starts the next match at once, N goes to the menus.
// Depends on: nothing. Owns: OpenMenus.
#pragma once

extern void (*OpenMenus)();  // where the answer N goes: the menus, set by start-up

constexpr int kStatisticLines = 14;   // rows of the statistics table
constexpr int kStatisticBytes = 16;   // the longest value (a share of up to 12 digits, "%") and its NUL

void PlayerKilled(char which);
//   player which (1 or 2) lost: the statistics screen on the display, then waits for N
//   (OpenMenus) or Y (again; N wins when both are down); returns with the next match set up
//   and its screen built
void StatisticText(int player, int line, char* text);
//   the value of statistics line 0..13 of player 0 or 1 as the screen shows it (a count, or
//   a percentage of the balls hit and missed with "%": 0% before any), in kStatisticBytes
