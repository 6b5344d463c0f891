// The health bars below the playfield: each player's frame, the fill as long as the health,
// and the name; the colours a player's bar and score are drawn in.
// Depends on: base/colours.h, game/state.h (kPlayers). Owns: no globals.
#pragma once

#include "base/colours.h"
#include "game/state.h"

constexpr int kCharPitch = 6;  // columns of one StdFont character: glyph and gap

// Colours of each player's bar and score: health and score, name, frame (the first three
// of the player's four entries).
constexpr unsigned char kHealthColor[kPlayers] = {kPlayerColor[0], kPlayerColor[1]};
constexpr unsigned char kNameColor[kPlayers] = {kPlayerColor[0] + 1, kPlayerColor[1] + 1};
constexpr unsigned char kFrameColor[kPlayers] = {kPlayerColor[0] + 2, kPlayerColor[1] + 2};

void DrawHealthBar();
//   both health bars whole (frame, fill, name) into Vaddr2, below the playfield
void FillHealth(int player, unsigned char col, char* where);
//   player's fill in col: columns 1 to health - 1 for player one, 319 - health to 318 for
//   player two, on rows 190 to 198; nothing at a health of 0 or less
void DrawPlayerName(int player, char* where);
//   player's name in its colour on the bar: from column 15, or ending at column 303
