// A recording of what crossed the machine's edge in a run: the BIOS clock and card it
// started with, and every key, console key and break with the Halt at which it was taken.
// The machine writes it as the run goes; replayed by the headless front end, it gives the
// same pictures and sound again. Its writer and reader keep one format, side by side.
// Depends on: clock.h, kbc.h. Owns: no globals.
#pragma once

#include <cstdint>
#include <cstdio>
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

// Writes a recording as the machine takes its input.
class RecordingWriter {
 public:
  RecordingWriter() = default;
  ~RecordingWriter();
  RecordingWriter(const RecordingWriter&) = delete;
  RecordingWriter& operator=(const RecordingWriter&) = delete;

  bool Open(const std::string& path, uint32_t bios_ticks, int sb_port, std::string* error);
  //   starts the file with the run's BIOS clock and card; false with the reason in *error
  bool is_open() const { return file_ != nullptr; }
  //   true while a recording is being written
  void Write(uint64_t halt, Cycles when, const RecordedInput& input);
  //   one input, taken at Halt call halt and machine time when
  void Flush();
  //   what is written so far reaches the file

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace pc
