// A recording of the machine's input: its writer and its reader, one format.
// Depends on: recording.h, sblaster.h. Owns: no globals.
#include "platform/recording.h"

#include <fstream>
#include <sstream>

#include "platform/sblaster.h"

namespace pc {

namespace {
constexpr const char* kFirstLine = "VUMO! recording 1";
}  // namespace

RecordingWriter::~RecordingWriter() {
  if (file_) std::fclose(file_);
}

bool RecordingWriter::Open(const std::string& path, uint32_t bios_ticks, int sb_port, std::string* error) {
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) {
    *error = "cannot write the recording " + path;
    return false;
  }
  std::fprintf(file_, "%s\nbios-ticks %u\nsb-port %x\n", kFirstLine, bios_ticks,
               sb_port == SoundBlaster::kNoCard ? 0 : sb_port);
  return true;
}

void RecordingWriter::Write(uint64_t halt, Cycles when, const RecordedInput& e) {
  if (!file_) return;
  std::fprintf(file_, "%llu %llu ", static_cast<unsigned long long>(halt), static_cast<unsigned long long>(when));
  switch (e.kind) {
    case RecordedInput::Kind::kKeyDown: std::fprintf(file_, "key down %x\n", e.key); break;
    case RecordedInput::Kind::kKeyUp: std::fprintf(file_, "key up %x\n", e.key); break;
    case RecordedInput::Kind::kReleaseAll: std::fputs("release-all\n", file_); break;
    case RecordedInput::Kind::kConsole: std::fprintf(file_, "con %x %x\n", e.ascii, e.scan); break;
    case RecordedInput::Kind::kBreak: std::fputs("break\n", file_); break;
  }
}

void RecordingWriter::Flush() {
  if (file_) std::fflush(file_);
}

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
  if (!std::getline(in, line) || (++n, line != kFirstLine)) {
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
