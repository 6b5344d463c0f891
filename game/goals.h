// Goals and scores: a ball at either edge of the playfield costs the player on that side
// (its health bar is game/healthbar.h's), and the scores above the playfield.
// Depends on: nothing. Owns: no globals.
#pragma once

void DoGoal(char* where);
//   every live ball at an edge: effect 3 or 12, +10000 and 10 health off the player who
//   missed, the bar redrawn in where and the ball served again; health below 0 ends the match
void ShowPlayerScores(char* where);
//   both scores and their digit-group marks into where, above the playfield
void ErasePlayerScores(char* where);
//   the scores as they are now, with their marks, painted over in colour 0
