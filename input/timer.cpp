// The game's timer handler.
// Depends on: timer.h, base/counters.h, sound/sound.h (the sample step), platform/dos.h.
// Owns: Int0x8Counter, ClkTicks, OldInt0x8.
#include "input/timer.h"

#include "base/counters.h"
#include "sound/sound.h"

int32_t Int0x8Counter = 0;
int32_t ClkTicks = 0;
InterruptHandler OldInt0x8 = nullptr;

namespace {
constexpr int kTimerVector = 8;
constexpr int32_t kPitHz = 1193181;       // the timer chip's input clock
constexpr int32_t kBiosDivisor = 65536;   // the system's rate: 18.2065 ticks a second
bool g_installed = false;                 // the system's handler is saved once

void ProgramTimer(int32_t divisor) {
  // Channel 0, low byte then high byte, mode 2, binary; a count of 0 means 65536.
  outp(0x43, 0x34);
  outp(0x40, static_cast<uint8_t>(divisor & 0xFF));
  outp(0x40, static_cast<uint8_t>((divisor >> 8) & 0xFF));
}
}  // namespace

void InitTimer(InterruptHandler New0x8, unsigned short freq) {
  ClkTicks = 0;
  // Below 19 ticks a second the divisor would not fit the chip's 16 bits; 0 asks the
  // slowest rate rather than dividing by nothing.
  Int0x8Counter = freq >= 19 ? kPitHz / freq : kBiosDivisor;
  if (!g_installed) {
    OldInt0x8 = getvect(kTimerVector);
    g_installed = true;
  }
  setvect(kTimerVector, New0x8);
  ProgramTimer(Int0x8Counter);
}

void Timer_Rtn() {
  GameCounter = GameCounter + 1;
  GlobalCounter = GlobalCounter + 1;
  SampleStep();
  ClkTicks += Int0x8Counter;
  if (ClkTicks >= kBiosDivisor) {
    ClkTicks -= kBiosDivisor;
    chain_intr(OldInt0x8);  // the system's handler acknowledges the interrupt itself
  } else {
    outp(0x20, 0x20);
  }
}

void KillTimer() {
  ProgramTimer(0);
  if (g_installed) {
    setvect(kTimerVector, OldInt0x8);
    g_installed = false;
  }
}

void Randomize() { srand(biostime() & 0xFFFF); }
