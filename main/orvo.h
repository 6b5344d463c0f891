// The spine of the program: start-up, and one frame of play with the playfield's frame.
// Depends on: nothing. Owns: no globals (Vaddr2 is allocated here, once, but belongs to the
// screen).
#pragma once

constexpr unsigned short kTimerHz = 5000;  // the rate asked of the timer: 5013 ticks a second

void InitOrvo();
//   start-up: fonts, sprites (with the catalogue check), sounds, configuration, the Sound
//   Blaster, mode 13h, Vaddr2, the palette, the timer, the menus, the first match set up.
//   A font or sprite file that cannot be used ends the program with exit code 0
void MainGameLoop();
//   one frame: draw, show, erase, keys, scores, balls, goals; then waits until the frame's
//   100 ticks have passed; Esc asks whether to cancel
void DrawBorder();
//   the playfield's frame, four lines in colour 64 on Vaddr2
