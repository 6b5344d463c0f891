// A recording of the machine's input: its writer and its reader, one format.
//   VUMO! recording 2
//   bios-ticks <decimal>            sb-port <hex, 0 for none>
//   <halt> <time> key down|up <hex> | con <hex> <hex> | release-all | break | mark | end
// "mark" says the run got that far (written when nothing else was for a while); "end" is
// the last line of a run that ended. Numbers follow the settings' rule (settings.h).
// Depends on: recording.h, settings.h, bios.h, sblaster.h, safe_file.h, POSIX open.
// Owns: no globals.
#include "platform/recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>

#include "platform/bios.h"
#include "platform/safe_file.h"
#include "platform/sblaster.h"
#include "platform/settings.h"

namespace pc {

namespace {

constexpr const char* kFirstLine = "VUMO! recording 2";
constexpr const char* kFirstLineV1 = "VUMO! recording 1";  // the same lines, without mark and end
constexpr const char* kMagic = "VUMO! recording ";      // what a file must start with to be written over
constexpr size_t kEventBytes = 64;                      // the longest event line, with room to spare
constexpr Cycles kMaxLineGap = MsToCycles(10000);        // the longest a version 2 run goes without a line
constexpr uint64_t kMaxHaltsPerCycle = 2;                // far more than any run makes (see ParseRecording)

// Runs of blanks count as one separator and blanks at either end vanish, so a blank line gives an
// empty vector.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t b = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > b) words.push_back(line.substr(b, i - b));
  }
  return words;
}

// Opens path for a new recording: a new file, or one that is empty or a recording already.
// Never follows a symbolic link at path, and never writes over anything else.
int OpenForRecording(const std::string& path, std::string* why) {
  // O_EXCL makes the existence test and the creation one step: a descriptor from here is a file
  // just created, which needs no check of its content.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0) return fd;
  if (errno != EEXIST) {
    *why = std::strerror(errno);
    return -1;
  }
  // O_NONBLOCK: a FIFO put there does not hold the program up; it is refused below.
  fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *why = errno == ELOOP ? "it is a symbolic link, which is not followed" : std::strerror(errno);
    return -1;
  }
  struct stat st {};
  char head[16] = {};
  static_assert(sizeof head == 16, "kMagic is 16 bytes");
  ssize_t got = 0;
  // The checks look at the open descriptor, not the path, so the file examined is the one emptied.
  // ftruncate comes last, after every refusal. An empty file skips the prefix test; one of 1 to 15
  // bytes fails it on the short read. pread leaves the file offset at 0, where the first write
  // must land.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = "it is not a plain file";
  } else if (st.st_size > 0 && ((got = pread(fd, head, sizeof head, 0)) != static_cast<ssize_t>(sizeof head) ||
                                std::memcmp(head, kMagic, sizeof head) != 0)) {
    *why = "it is there and is not a recording, so it is left as it is";
  } else if (ftruncate(fd, 0) != 0) {
    *why = std::strerror(errno);
  } else {
    int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
  }
  close(fd);
  return -1;
}

}  // namespace

// Pending lines are saved but no end line is added, so a recording dropped without Finish reads as
// cut short. Flush closes the file itself when writing fails, hence the second test of fd_.
RecordingWriter::~RecordingWriter() {
  if (fd_ >= 0) {
    Flush();
    if (fd_ >= 0) close(fd_);
  }
}

// The new file is opened before the old one is closed, so a refused path leaves a recording in
// progress as it was.
bool RecordingWriter::Open(const std::string& path, uint32_t bios_ticks, int sb_port, std::string* error) {
  std::string why;
  int fd = OpenForRecording(path, &why);
  if (fd < 0) {
    *error = "cannot record to " + path + ": " + why;
    return false;
  }
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  path_ = path;
  char head[96];
  std::snprintf(head, sizeof head, "%s\nbios-ticks %u\nsb-port %x\n", kFirstLine, bios_ticks,
                sb_port == SoundBlaster::kNoCard ? 0 : sb_port);
  pending_ = head;
  last_line_ = 0;
  // Writing the header at once lets Open report a file that cannot be written. Flush returns
  // nothing; it signals failure by setting fd_ to -1.
  Flush();
  if (fd_ < 0) {
    *error = "cannot record to " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// Queues the line in pending_ without touching the file. Moving last_line_ puts off the next mark,
// whatever kind of line this was.
void RecordingWriter::Line(uint64_t halt, Cycles when, const char* event) {
  char line[kEventBytes];
  std::snprintf(line, sizeof line, "%llu %llu %s\n", static_cast<unsigned long long>(halt),
                static_cast<unsigned long long>(when), event);
  pending_ += line;
  last_line_ = when;
}

// The line's position comes from the halt and when arguments; the halt and when fields inside e
// are not looked at.
void RecordingWriter::Write(uint64_t halt, Cycles when, const RecordedInput& e) {
  if (fd_ < 0) return;
  char event[32];
  switch (e.kind) {
    case RecordedInput::Kind::kKeyDown: std::snprintf(event, sizeof event, "key down %x", e.key); break;
    case RecordedInput::Kind::kKeyUp: std::snprintf(event, sizeof event, "key up %x", e.key); break;
    case RecordedInput::Kind::kReleaseAll: std::snprintf(event, sizeof event, "release-all"); break;
    case RecordedInput::Kind::kConsole: std::snprintf(event, sizeof event, "con %x %x", e.ascii, e.scan); break;
    case RecordedInput::Kind::kBreak: std::snprintf(event, sizeof event, "break"); break;
  }
  Line(halt, when, event);
}

void RecordingWriter::Mark(uint64_t halt, Cycles when) {
  if (fd_ >= 0) Line(halt, when, "mark");
}

void RecordingWriter::FrameLine(uint64_t halt, Cycles when) {
  if (when >= last_line_ + kMarkInterval) Mark(halt, when);
  Flush();
}

void RecordingWriter::Flush() {
  if (fd_ < 0 || pending_.empty()) return;
  bool ok = WriteAll(fd_, pending_.data(), pending_.size());
  // Cleared on failure too: part of it may be in the file, and a retry would repeat those bytes.
  // From then on fd_ is -1 and Write, Frame and Finish do nothing.
  pending_.clear();
  if (!ok) {
    std::fprintf(stderr, "vumo: the recording %s cannot be written (%s): it stops here\n", path_.c_str(),
                 std::strerror(errno));
    close(fd_);
    fd_ = -1;
  }
}

void RecordingWriter::Finish(uint64_t halt, Cycles when) {
  if (fd_ < 0) return;
  Line(halt, when, "end");
  Flush();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool ParseRecording(std::istream& in, const std::string& name, Recording* out, std::string* error) {
  std::string line;
  int n = 0;
  auto fail = [&](const std::string& what) {
    *error = name + ":" + std::to_string(n) + ": " + what;
    return false;
  };
  // A line without its line end is where a run that died was cut: it is not read.
  auto next_line = [&]() {
    if (!std::getline(in, line) || in.eof()) return false;
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();  // DOS line ends
    return true;
  };
  Recording r;
  if (!next_line() || (line != kFirstLine && line != kFirstLineV1)) {
    n = 1;
    return fail("not a recording");
  }
  const bool marked = line == kFirstLine;  // version 1 wrote no marks
  bool has_ticks = false, has_port = false, has_event = false;
  while (next_line()) {
    std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    if (r.finished) return fail("nothing may follow end");
    if (w[0] == "bios-ticks" || w[0] == "sb-port") {
      if (has_event) return fail(w[0] + " after the first event");
      uint64_t ticks = 0;
      if (w[0] == "bios-ticks") {
        if (has_ticks) return fail("a second bios-ticks");
        if (w.size() != 2 || !ParseNumber(w[1], 10, 0, Bios::kTicksPerDay - 1, &ticks))
          return fail("bad bios-ticks (a tick count of the day, 0 to " + std::to_string(Bios::kTicksPerDay - 1) + ")");
        r.bios_ticks = static_cast<uint32_t>(ticks);
        has_ticks = true;
      } else {
        if (has_port) return fail("a second sb-port");
        if (w.size() != 2 || !ParsePort(w[1], &r.sb_port)) return fail("bad sb-port (hex 100 to FFF0, or 0 for none)");
        has_port = true;
      }
      continue;
    }
    if (!has_ticks || !has_port) return fail("an event before the bios-ticks and sb-port lines");
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    uint64_t halt = 0, when = 0;
    if (w.size() < 3 || !ParseNumber(w[0], 10, 0, kMax, &halt) || !ParseNumber(w[1], 10, 0, kMax, &when))
      return fail("expected: halt time event");
    if (halt < r.last_halt || when < r.last_when) return fail("events out of order");
    // A Halt moves machine time on to the next event, or takes an interrupt whose handler's
    // port accesses take cycles: a run makes one Halt in some 230 cycles, and never two in
    // one. A line more Halts on than that names a Halt no run reaches.
    if (static_cast<unsigned __int128>(halt - r.last_halt) >
        static_cast<unsigned __int128>(when - r.last_when) * kMaxHaltsPerCycle + kMaxHaltsPerCycle)
      return fail("more Halt calls than a run makes in the time since the line before it");
    // A run writes a line at least every kMarkInterval (a frame late at most): a line much
    // later than the one before it, or than the start, is a time no run reached, and a
    // replay would play on for it for ever.
    if (marked && when - r.last_when > kMaxLineGap)
      return fail("more than " + std::to_string(kMaxLineGap / MsToCycles(1000)) +
                  " s after the line before it, where a run marks every " +
                  std::to_string(RecordingWriter::kMarkInterval / MsToCycles(1)) + " ms");
    const std::string& event = w[2];
    const size_t args = w.size() - 3;
    RecordedInput e;
    e.halt = halt;
    e.when = when;
    uint64_t a = 0, b = 0;
    if (event == "key") {
      if (args != 2 || (w[3] != "down" && w[3] != "up") || !ParseNumber(w[4], 16, 0, 0xFFFF, &a))
        return fail("bad key event");
      e.kind = w[3] == "down" ? RecordedInput::Kind::kKeyDown : RecordedInput::Kind::kKeyUp;
      e.key = static_cast<KeyCode>(a);
    } else if (event == "con") {
      if (args != 2 || !ParseNumber(w[3], 16, 0, 0xFF, &a) || !ParseNumber(w[4], 16, 0, 0xFF, &b))
        return fail("bad console key");
      e.kind = RecordedInput::Kind::kConsole;
      e.ascii = static_cast<uint8_t>(a);
      e.scan = static_cast<uint8_t>(b);
    } else if (event == "release-all" || event == "break" || event == "mark" || event == "end") {
      if (args != 0) return fail(event + " takes nothing");
      e.kind = event == "break" ? RecordedInput::Kind::kBreak : RecordedInput::Kind::kReleaseAll;
    } else {
      return fail("unknown event " + event);
    }
    has_event = true;
    r.last_halt = halt;
    r.last_when = when;
    if (event == "end") {
      r.finished = true;
    } else if (event == "mark") {
      r.marks.push_back({halt, when});
    } else {
      r.inputs.push_back(e);
    }
  }
  if (in.bad()) return fail("cannot be read");
  if (!has_ticks || !has_port) return fail("ends before its bios-ticks and sb-port lines");
  *out = std::move(r);
  return true;
}

bool ReadRecording(const std::string& path, Recording* out, std::string* error) {
  std::string text, why;
  const ReadResult read = ReadFileUpTo(path, kMaxRecordingBytes, &text, &why);
  if (read != ReadResult::kRead) {
    *error = read == ReadResult::kTooLarge ? why + ", more than a recording may be" : why;
    return false;
  }
  std::istringstream in(text);
  return ParseRecording(in, path, out, error);
}

}  // namespace pc
