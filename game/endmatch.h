// The end of a match: what follows when a player's health falls below zero.
// Depends on: nothing. Owns: no globals.
#pragma once

void PlayerKilled(char which);
//   player which (1 or 2) lost; returns with the next match set up and its screen built
