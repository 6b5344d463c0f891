// The timer's counters.
// Depends on: counters.h. Owns: GameCounter, GlobalCounter.
#include "base/counters.h"

volatile int32_t GameCounter = 0;
volatile int32_t GlobalCounter = 0;
