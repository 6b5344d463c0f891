// A recording of what crossed the machine's edge in a run: the BIOS clock and card it
// started with, and every key, console key and break with the Halt at which it was taken.
// The machine writes it as the run goes, to the file at every frame, so a run that dies
// keeps its input up to its last frame; a run that ends writes an end line, which tells
// a whole recording from a cut one. Replayed by the headless front end, it gives the same
// pictures and sound again. Its writer and reader keep one format, side by side; its feeder
// hands a read recording back to the machine, for the headless front end and the page.
// Depends on: clock.h, kbc.h (machine.h in recording.cpp, for the feeder). Owns: no globals.
#pragma once

#include <cstdint>
#include <istream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/kbc.h"

namespace pc {

class Machine;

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
  std::vector<RecordedInput> inputs;  // in the order taken: halt and time never go back
  bool finished = false;  // it ends with the end line of a run that ended; false: cut short
  uint64_t last_halt = 0; // the Halt and time of its last line: how far the run is known to
  Cycles last_when = 0;   //   have got (for a finished one, where it ended)
};

// Reads a recording; false with "name:line: what" in *error when it is not one. A recording
// cut short (no end line, or a last line without its line end) reads as far as it goes.
bool ParseRecording(std::istream& in, const std::string& name, Recording* out, std::string* error);
// ParseRecording of the file at path.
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

// Hands a recording's inputs back to the machine at the Halts that took them, so a replay
// takes each at the same point of the program as the recorded run did.
class ReplayFeeder {
 public:
  static constexpr Cycles kNoInput = std::numeric_limits<Cycles>::max();  // NextInput: none at this Halt

  ReplayFeeder() = default;
  explicit ReplayFeeder(std::vector<RecordedInput> inputs) : inputs_(std::move(inputs)) {}

  void Feed(Machine& m);
  //   at a Poll: the inputs recorded at this Halt or before it, to the machine; the first one
  //   that comes at another Halt or time than it was taken at warns once on stderr that the
  //   replay diverged
  Cycles NextInput(const Machine& m) const;
  //   the time of the next input when it was taken at the machine's current Halt (the Halt
  //   stops there for it, as the recorded run's did), else kNoInput
  bool done() const { return next_ == inputs_.size(); }
  //   every input was fed

 private:
  std::vector<RecordedInput> inputs_;  // in the order taken
  size_t next_ = 0;                    // the next one to feed
  bool diverged_ = false;              // the warning was given
};

}  // namespace pc
