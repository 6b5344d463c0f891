// Playfield drawing: the two blits every picture of the game is made with. A picture
// drawn at (x, y) starts in column x - 1 and row y; a row past column 319 runs on into the
// next row, and rows below 199 of Vaddr2 land in its spare bytes, but nothing is ever
// written before the buffer or past its end.
// Depends on: screen/sprites.h, screen/screen.h, game/state.h. Owns: no globals.
#pragma once

#include "screen/sprites.h"

void DrawSprite(int x, int y, SpriteList sprite, char* where);
//   the sprite's non-zero pixels into where
void EraseSprite(int x, int y, SpriteList sprite, char col, char* where);
//   col into where at each of the sprite's non-zero pixels (EraseColor holds col meanwhile)
void PaintMask(int x, int y, SpriteList sprite, char col, char* where);
//   col at each non-zero pixel, with no bookkeeping: the glyph blit of the fonts
