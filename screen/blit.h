// The blits every picture of the game is made with: a sprite's opaque pixels copied, or a
// colour painted through its shape (the erase of a moving picture, the glyphs of a font).
// A picture drawn at (x, y) starts in column x - 1 and row y; a row past column 319 runs on
// into the next row, and rows below 199 of Vaddr2 land in its spare bytes, but nothing is
// ever written before the buffer or past its end.
// Depends on: screen/sprites.h. Owns: EraseColor.
#pragma once

#include "screen/sprites.h"

extern unsigned char EraseColor;  // the colour a mask blit paints in; 70 from start-up

void DrawSprite(int x, int y, SpriteList sprite, char* where);
//   the sprite's non-zero pixels into where
void EraseSprite(int x, int y, SpriteList sprite, char col, char* where);
//   col into where at each of the sprite's non-zero pixels, held in EraseColor meanwhile
void PaintMask(int x, int y, SpriteList sprite, char* where);
//   EraseColor at each of the sprite's non-zero pixels: the glyph blit of the fonts
