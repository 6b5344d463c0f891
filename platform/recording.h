// A recording of what crossed the machine's edge in a run: the BIOS clock and card it
// started with, and every key, console key and break with the Halt at which it was taken.
// Replayed by the headless front end, it gives the same pictures and sound again.
// Depends on: clock.h, kbc.h. Owns: no globals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/kbc.h"

namespace pc {

struct RecordedInput {
  enum class Kind { kKeyDown, kKeyUp, kReleaseAll, kConsole, kBreak };
  uint64_t halt = 0;      // the Halt call at which the machine took it
  Cycles when = 0;        // machine time then, for reading and checking
  Kind kind = Kind::kBreak;
  KeyCode key = 0;        // kKeyDown, kKeyUp
  uint8_t ascii = 0, scan = 0;  // kConsole
};

struct Recording {
  uint32_t bios_ticks = 0;
  int sb_port = 0x220;    // SoundBlaster::kNoCard for none
  std::vector<RecordedInput> inputs;
};

// Reads a recording; false with "file:line: what" in *error when it is not one.
bool ReadRecording(const std::string& path, Recording* out, std::string* error);

}  // namespace pc
