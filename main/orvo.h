// The spine of the program: start-up, the reset that begins every match, the picture of a
// new match, and one frame of play with the playfield's frame.
// Depends on: the game's, screen's, input's, sound's and front end's headers. Owns: no
// globals (Vaddr2 is allocated here, once, but belongs to the screen).
#pragma once

constexpr int kFrameTicks = 100;           // timer ticks of one frame, about 19.95 ms
constexpr unsigned short kTimerHz = 5000;  // the rate asked of the timer: 5013 ticks a second
constexpr unsigned char kPlayfieldColor = 70;  // the playfield's background
constexpr unsigned char kBorderColor = 64;     // the playfield's frame
constexpr int kKeyEsc = 1;                 // scan codes the spine looks at
constexpr int kKeyF11 = 87;
constexpr int kKeyF12 = 88;

void InitOrvo();
//   start-up: fonts, sprites (with the catalogue check), sounds, configuration, the Sound
//   Blaster, mode 13h, Vaddr2, the palette, the timer, the menus, the first match set up.
//   A font or sprite file that cannot be used ends the program with exit code 0
void ResetOrvo();
//   begins a match: Border, match setup in its order, GameOver False, the palette file
void DrawGameScreen();
//   Vaddr2 cleared to the playfield, the palette file, the black hole and the health bars
void MainGameLoop();
//   one frame: draw, show, erase, keys, scores, balls, goals; then waits until the frame's
//   100 ticks have passed; Esc asks whether to cancel
void DrawBorder();
//   the playfield's frame, four lines in colour 64 on Vaddr2
