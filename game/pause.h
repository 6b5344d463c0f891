// Pause and cancel: the two interruptions of a running match, drawn on the dimmed picture
// of the visible screen; both hold the game still inside the frame that called them.
// Depends on: nothing. Owns: no globals.
#pragma once

void Pause();
//   after the P key is let go: dims the screen, shows "PAUSED", waits for any key, fades back
void CancelGame();
//   dims the screen and asks "CANCEL GAME?": Y sets GameOver and leaves a black screen with
//   the palette file loaded, N fades back and the match goes on
