// The keyboard during a match: a handler of the game's own on the keyboard interrupt keeps
// one byte per key, 1 while it is held; the menus read keys through the system instead.
// Depends on: platform/dos.h. Owns: keys, KeyPressed, KeyAddr, OldInt0x9.
#pragma once

#include "platform/dos.h"

constexpr int kKeyCodes = 128;  // scan codes 0..127, one entry each

extern volatile char keys[kKeyCodes];  // keys[code] is 1 while the key is down
extern volatile char KeyPressed;       // 1 if the last event was a key going down
extern volatile char* const KeyAddr;   // the table the handler writes: keys
extern InterruptHandler OldInt0x9;     // the system's handler, saved by InitKbd

void InitKbd();
//   clears keys and installs Kbd_Rtn on vector 9 (nothing if it is already installed)
void KillKbd();
//   puts the system's handler back (nothing if the game's is not installed)
void Kbd_Rtn();
//   the keyboard interrupt handler
void WaitKbdRelease();
//   waits until the last key event was a key going up
void WaitKbdHit();
//   waits until the last key event was a key going down
