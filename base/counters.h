// The timer's two counters: the timer handler (input/timer.cpp) adds one to each at every
// tick, about 5013 times a second; the main line waits on them and sets them back to 0.
// Depends on: nothing. Owns: GameCounter, GlobalCounter.
#pragma once

#include <cstdint>

// Timer ticks of one frame, a match's or a help animation's: about 19.95 ms.
constexpr int kFrameTicks = 100;

extern volatile int32_t GameCounter;    // frame pacing: a frame lasts until it reaches kFrameTicks
extern volatile int32_t GlobalCounter;  // the length of a PC-speaker tone
