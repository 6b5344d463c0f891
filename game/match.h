// A match from its start: the reset that sets every object in its place, and the picture
// the match begins on. The end of a match calls both to start the next one.
// Depends on: nothing. Owns: no globals.
#pragma once

void ResetOrvo();
//   begins a match: Border, match setup in its order, GameOver False, the palette file
void DrawGameScreen();
//   Vaddr2 cleared to the playfield, the palette file, the black hole and the health bars
