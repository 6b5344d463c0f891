// Key scripts of the headless front end: one command a line, at a time in milliseconds of
// machine time from power-on ("500 tap ESC", "1200 shot title.png", "3000 end"), turned
// into a time-ordered list of key presses, releases, screenshots and the end of the run.
// Depends on: clock.h, kbc.h. Owns: no globals.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/kbc.h"

namespace pc {

struct ScriptEvent {
  enum class Kind { kPress, kRelease, kShot, kEnd };
  uint64_t ms = 0;        // machine time from power-on
  Kind kind = Kind::kEnd;
  KeyCode key = 0;        // kPress, kRelease
  std::string shot;       // kShot: a plain file name ending .png
  int line = 0;           // the script line it came from
};

struct Script {
  static constexpr uint64_t kMaxMs = 1000000000000ull;  // latest time a line may name (~31 years)
  static constexpr uint64_t kTapHoldMs = 50;            // a tap holds its key this long by default
  static constexpr uint64_t kTypeKeyMs = 60;            // "type" presses a key this often
  static constexpr uint64_t kTypeHoldMs = 30;           // and holds each this long

  std::vector<ScriptEvent> events;  // in time order; events at one time in the order written
  bool has_end = false;             // an "end" line ends the run
  uint64_t last_ms = 0;             // the time of the last event (0 when there is none)
};

// Parses a script; false with "name:line: what is wrong" in *error at the first bad line.
bool ParseScript(std::istream& in, const std::string& name, Script* out, std::string* error);
constexpr size_t kMaxScriptBytes = 64u << 20;  // the longest script file read
// Reads and parses the script file at path (a regular file, at most kMaxScriptBytes); false
// with the message in *error.
bool ReadScript(const std::string& path, Script* out, std::string* error);
// True for a name a screenshot may take: letters, digits, '-', '_', '.', ending ".png".
bool IsPlainPngName(const std::string& name);
// The key and shift state that type the character c on the US layout; false if none does.
bool KeyOfCharacter(char c, KeyCode* key, bool* shift);

}  // namespace pc
