// The front end's word to the player at the foot of the menus: each line it has (what the
// window's key file did not take) in the menus' small capitals, one at a time, each for a
// few seconds. Without such lines the menus are as they always were.
// Depends on: platform/dos.h (hostnote, biostime). Owns: the lines waiting and the one shown.
#pragma once

#include <cstdint>

constexpr int kFootNoteY = 193;         // the line below every menu's last
constexpr int kFootNoteChars = 78;      // a line's characters, at the small font's pitch
constexpr uint32_t kFootNoteTicks = 91; // BIOS clock ticks a line stays: five seconds
constexpr int kFootNoteLines = 16;      // lines kept waiting; the rest are dropped

void TakeFootNotes();
//   as the menus open: takes the front end's waiting lines (each cut into lines of
//   kFootNoteChars at its blanks, in capitals, anything the font lacks as '?') and shows the
//   first, if any; a line still on show from the last time starts its time again
void DrawFootNote();
//   draws the line on show again (the menu screen was cleared under it)
void FootNoteTick();
//   the line on show goes when its time is up, and the next comes; nothing at all (not even
//   a look at the clock) while no line is on show
