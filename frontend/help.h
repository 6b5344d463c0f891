// The help screens: four pages drawn straight onto the display, the first three with a small
// animation of the game's own sprites, shown from the menus and with F1 during a match.
// Depends on: game/state.h. Owns: HelpPlayer, HelpBall, HelpHappyHouse, HelpBallBlob.
#pragma once

#include "game/state.h"

constexpr int kHelpPages = 4;

extern PlayerInfoStruct HelpPlayer[2];  // the demonstration paddles; [0].type: page 3's phase
extern PosStruct HelpBall[2];           // the demonstration balls
extern SpecialStruct HelpHappyHouse;    // page 2's happy house; ex is kept from one help to the next
extern SpecialStruct HelpBallBlob;      // where page 2 shows the ball box

void Help();
//   waits for the key that opened it to go up, then pages 1 to 4, each turned by one key
//   pressed on that page, with effect 11; returns once that key is up again, the keyboard
//   buffer empty, page 4 on the display and the system's keyboard handler in place
void DropTypedKeys();
//   empties the system's keyboard buffer: what was typed (or repeated) before is not taken
//   for the answer to what is shown next
void ForgetKeys();
//   waits until the keyboard's last key has gone up (port 0x60), then empties the buffer:
//   neither what was typed before nor a held key's repeats answer what is shown next
void ShowHelpPage(int page);
//   page 1 to 4: the background, the title, the texts and the still pictures
// The animations, one frame at a time: the pictures drawn, a frame's wait, erased, moved.
void StartSuperShot();
//   page 1: the paddle and the ball at their start
void SuperShotMove();
//   page 1: one frame's motion; the ball leaves at x 19 ten times as fast, past 300 all restarts
void StartHappyHouse();
//   page 2: the happy house at its place, to step on its first frame
void HappyHouseFrame();
//   page 2: one frame of the house, a new picture every 7 frames, then the frame's wait
void StartCrossing();
//   page 3: both paddles and balls at their start, phase 0
void CrossingMove();
//   page 3: one frame's motion; the balls change rows at either end, the paddles glide
