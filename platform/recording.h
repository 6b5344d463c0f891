// A recording of what crossed the machine's edge in a run: the BIOS clock and card it
// started with, and every key, console key and break with the Halt at which it was taken.
// The machine writes it as the run goes, to the file at every frame, so a run that dies
// keeps its input up to its last frame; a run that ends writes an end line, which tells
// a whole recording from a cut one. Replayed by the headless front end, it gives the same
// pictures and sound again. Its writer and reader keep one format, side by side; the
// feeder that hands a read recording back to the machine stands beside the machine
// (replay_feeder.h).
// Depends on: clock.h, kbc.h. Owns: no globals.
#pragma once

#include <cstdint>
#include <istream>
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

// A point the recorded run is known to have passed: a frame began at machine time when,
// during Halt call halt (a mark line).
struct RecordedMark {
  uint64_t halt = 0;
  Cycles when = 0;
};

struct Recording {
  uint32_t bios_ticks = 0;
  int sb_port = 0x220;    // SoundBlaster::kNoCard for none
  std::vector<RecordedInput> inputs;  // in the order taken: halt and time never go back
  std::vector<RecordedMark> marks;    // in order, for a replay to check that it follows its run
  bool finished = false;  // it ends with the end line of a run that ended; false: cut short
  uint64_t last_halt = 0; // the Halt and time of its last line: how far the run is known to
  Cycles last_when = 0;   //   have got (for a finished one, where it ended)
};

// Reads a recording; false with "name:line: what" in *error when it is not one, or when a
// line names a point no run reaches: more than 10 s of machine time after the line before
// it (a run marks every 500 ms), or more than two Halt calls a machine cycle since then (a
// run makes one in some 230 cycles). A recording cut short (no end line, or a last line without its
// line end) reads as far as it goes.
bool ParseRecording(std::istream& in, const std::string& name, Recording* out, std::string* error);
constexpr size_t kMaxRecordingBytes = 256u << 20;  // the longest recording read (hours of play take 1 MB)
// ParseRecording of the file at path (a regular file, at most kMaxRecordingBytes).
bool ReadRecording(const std::string& path, Recording* out, std::string* error);

// Writes a recording as the machine takes its input.
class RecordingWriter {
 public:
  static constexpr Cycles kMarkInterval = MsToCycles(500);  // a run with no input says it is alive this often

  RecordingWriter() = default;
  ~RecordingWriter();
  RecordingWriter(const RecordingWriter&) = delete;
  RecordingWriter& operator=(const RecordingWriter&) = delete;

  bool Open(const std::string& path, uint32_t bios_ticks, int sb_port, std::string* error);
  //   starts the file with the run's BIOS clock and card; refuses a file that is there and
  //   is neither empty nor a recording, and does not follow a symbolic link; false with
  //   the reason in *error
  bool is_open() const { return fd_ >= 0; }
  //   true while a recording is being written
  void Write(uint64_t halt, Cycles when, const RecordedInput& input);
  //   one input, taken at Halt call halt and machine time when (kept until the next Flush)
  void Frame(uint64_t halt, Cycles when) {
    if (fd_ >= 0) FrameLine(halt, when);
  }
  //   a frame began: a mark line when nothing was written for kMarkInterval, then Flush
  void Mark(uint64_t halt, Cycles when);
  //   a mark line: the run got to Halt halt at time when (kept until the next Flush)
  void Flush();
  //   what is written so far reaches the file (one write call, none when there is nothing)
  void Finish(uint64_t halt, Cycles when);
  //   the run ended at Halt halt, time when: the end line, then the file is closed

 private:
  void FrameLine(uint64_t halt, Cycles when);
  void Line(uint64_t halt, Cycles when, const char* event);

  int fd_ = -1;
  std::string path_;
  std::string pending_;   // lines not yet in the file
  Cycles last_line_ = 0;  // machine time of the last line
};

}  // namespace pc
