// The timer: the system timer reprogrammed to about 5013 ticks a second. Each tick
// advances the game's two counters, outputs one Sound Blaster sample of the effect that
// plays, and passes the tick on to the system's handler often enough that the system
// clock keeps its 18.2 ticks a second.
// Depends on: platform/dos.h, base/counters.h (the counters it advances). Owns:
// Int0x8Counter, ClkTicks, OldInt0x8.
#pragma once

#include <cstdint>

#include "base/counters.h"
#include "platform/dos.h"

extern int32_t Int0x8Counter;           // the divisor loaded into the timer chip
extern int32_t ClkTicks;                // input cycles since the system's handler last ran
extern InterruptHandler OldInt0x8;      // the system's handler, saved by InitTimer

void InitTimer(InterruptHandler New0x8, unsigned short freq);
//   installs New0x8 on vector 8 and sets the timer to freq ticks a second (1193181 / freq)
void Timer_Rtn();
//   the timer interrupt handler
void KillTimer();
//   the timer back to 18.2 ticks a second and the system's handler back on vector 8
void Randomize();
//   seeds rand() with the low 16 bits of the BIOS tick count
