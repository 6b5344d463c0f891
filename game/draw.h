// Playfield drawing: the frame's drawing of the brick field, the goal bricks, the ball box,
// the happy house and the black hole with its sign (the blits are the screen's).
// Depends on: base/types.h. Owns: no globals.
#pragma once

#include "base/types.h"

void DrawBricks(char* where);
//   every standing brick (alive 1) in its look and every goal brick with hits left (its
//   look by hits: 3 green, 2 yellow, 1 red) into where
void DrawSpecials(char* where);
//   the ball box in its state into where; one step of the idle happy house's animation
//   in Vaddr2; the black hole's sign into where, which also sets what a hit on it
//   releases (BlackHole.type)
boolean FlickerShown(int frames);
//   whether a picture the game draws on the display itself (SegA000), where the next frame
//   copy covers it, is seen in this frame of its countdown: in alternate runs of four frames,
//   or in every frame with ReduceFlashing.
//   The multi-ball's balls in their last frames and the happy men on the display flicker by it
