// The happy men: two small figures the black hole lets out of an activated happy house.
// They walk to the paddle of the releasing player's opponent, one above it and one below,
// and hold it still (paddle control reads the hold) until their stay of 2000 steps ends;
// then the house is idle again. One step runs at every call of DoSpecials while they are out.
// Depends on: nothing. Owns: no globals.
#pragma once

constexpr int kMenStay = 2000;       // steps of a stay, about two a frame
constexpr int kMenFlickerBelow = 200; // steps left below which the men flicker on the display

void ReleaseHappyMen(int p);
//   the men beside the house on the side of player 1 - p's paddle, setting out for it, with
//   a stay of kMenStay steps; the caller marks the house (HappyHouse.ex = kHouseMenOut)
void MoveHappyMen();
//   one step: both men erased, the stay counted down (at its end the house idle again with
//   8 hits to go), one pixel each way toward their places above and below the paddle while
//   walking, the hold once both stand there, both drawn again
