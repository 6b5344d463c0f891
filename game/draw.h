// Playfield drawing: the frame's drawing of the brick field, the goal bricks, the ball box,
// the happy house and the black hole with its sign (the blits are the screen's).
// Depends on: nothing. Owns: no globals.
#pragma once

void DrawBricks(char* where);
//   every standing brick (alive 1) in its look and every goal brick with hits left (its
//   look by hits: 3 green, 2 yellow, 1 red) into where
void DrawSpecials(char* where);
//   the ball box in its state into where; one step of the idle happy house's animation
//   in Vaddr2; the black hole's sign into where, which also sets what a hit on it
//   releases (BlackHole.type)
