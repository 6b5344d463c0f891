// Playfield drawing: the two blits every picture of the game is made with, and the frame's
// drawing of the brick field, the goal bricks, the ball box, the happy house and the black
// hole with its sign. A picture drawn at (x, y) starts in column x - 1 and row y; a row
// past column 319 runs on into the next row, and rows below 199 of Vaddr2 land in its
// spare bytes, but nothing is ever written before the buffer or past its end.
// Depends on: screen/sprites.h, screen/screen.h, game/state.h, platform/dos.h (rand).
// Owns: no globals.
#pragma once

#include "screen/sprites.h"

void DrawSprite(int x, int y, SpriteList sprite, char* where);
//   the sprite's non-zero pixels into where
void EraseSprite(int x, int y, SpriteList sprite, char col, char* where);
//   col into where at each of the sprite's non-zero pixels (EraseColor holds col meanwhile)
void PaintMask(int x, int y, SpriteList sprite, char col, char* where);
//   col at each non-zero pixel, with no bookkeeping: the glyph blit of the fonts
void DrawBricks(char* where);
//   every standing brick (alive 1) in its look and every goal brick with hits left (its
//   look by hits: 3 green, 2 yellow, 1 red) into where
void DrawSpecials(char* where);
//   the ball box in its state into where; one step of the idle happy house's animation
//   in Vaddr2; the black hole's sign into where, which also sets what a hit on it
//   releases (BlackHole.type)
