// Paddle control: the per-frame input step of a match. Each paddle is moved by its
// player's keys or by the computer player, pulled back for a charged shot and glided
// forward again; then the game keys (F2 sound, P pause, F1 help) and, in debug mode,
// the debug keys.
// Depends on: nothing. Owns: OpenHelp.
#pragma once

extern void (*OpenHelp)();  // what F1 in a match shows: the help pages, set by start-up

void CheckKeys();
//   one frame of input: both paddles, then F2, P, F1 and (while DebugVumo is 1) the debug keys
void MovePlayerUp(unsigned char i);
//   paddle i up by its sy, kept inside the playfield, recentred; nothing while the happy men hold it
void MovePlayerDown(unsigned char i);
//   paddle i down by its sy, kept inside the playfield, recentred; nothing while the happy men hold it
void ChargePlayer(unsigned char which);
//   one frame of pulling paddle which back: by sx, which then grows by a tenth, up to the back limit
void CenterPlayer(unsigned char i);
//   cx and cy of paddle i from its corner and its halved (truncated) size
void MovePaddleBackToOrig();
//   one frame of the paddle CheckKeys is handling gliding forward, then the charged-shot check
