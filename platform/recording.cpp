// Reading a recording of the machine's input.
// Depends on: recording.h, sblaster.h. Owns: no globals.
#include "platform/recording.h"

#include <fstream>
#include <sstream>

#include "platform/sblaster.h"

namespace pc {

bool ReadRecording(const std::string& path, Recording* out, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  std::string line;
  int n = 0;
  auto fail = [&](const std::string& what) {
    *error = path + ":" + std::to_string(n) + ": " + what;
    return false;
  };
  Recording r;
  if (!std::getline(in, line) || (++n, line != "VUMO! recording 1")) {
    n = 1;
    return fail("not a recording");
  }
  uint64_t last_halt = 0;
  while (std::getline(in, line)) {
    ++n;
    if (line.empty()) continue;
    std::istringstream s(line);
    std::string word;
    if (line.rfind("bios-ticks ", 0) == 0) {
      s >> word >> r.bios_ticks;
      if (!s) return fail("bad bios-ticks");
      continue;
    }
    if (line.rfind("sb-port ", 0) == 0) {
      int port = -1;
      s >> word >> std::hex >> port;
      if (!s || port < 0 || port > 0xFFF0) return fail("bad sb-port");
      r.sb_port = port == 0 ? SoundBlaster::kNoCard : port;
      continue;
    }
    RecordedInput e;
    unsigned long long halt = 0, when = 0;
    s >> halt >> when >> word;
    if (!s) return fail("expected: halt time event");
    e.halt = halt;
    e.when = when;
    if (e.halt < last_halt) return fail("events out of order");
    last_halt = e.halt;
    if (word == "key") {
      std::string dir;
      unsigned code = 0;
      s >> dir >> std::hex >> code;
      if (!s || (dir != "down" && dir != "up") || code > 0xFFFF) return fail("bad key event");
      e.kind = dir == "down" ? RecordedInput::Kind::kKeyDown : RecordedInput::Kind::kKeyUp;
      e.key = static_cast<KeyCode>(code);
    } else if (word == "con") {
      unsigned a = 0, c = 0;
      s >> std::hex >> a >> c;
      if (!s || a > 0xFF || c > 0xFF) return fail("bad console key");
      e.kind = RecordedInput::Kind::kConsole;
      e.ascii = static_cast<uint8_t>(a);
      e.scan = static_cast<uint8_t>(c);
    } else if (word == "release-all") {
      e.kind = RecordedInput::Kind::kReleaseAll;
    } else if (word == "break") {
      e.kind = RecordedInput::Kind::kBreak;
    } else {
      return fail("unknown event " + word);
    }
    r.inputs.push_back(e);
  }
  *out = std::move(r);
  return true;
}

}  // namespace pc
