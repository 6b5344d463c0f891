// The text console.
// Depends on: console.h, POSIX termios. Owns: no globals.
#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace pc {

namespace {

// CP437 0x80-0xFF as Unicode code points.
constexpr uint16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// CP437 0x01-0x1F and 0x7F as the glyphs the PC showed for them.
constexpr uint16_t kLow[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Encodes one code point in one to three bytes, enough because the tables hold 16-bit values.
// 0x2592 takes the last branch and becomes E2 96 92.
std::string Utf8(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | cp >> 6);
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | cp >> 12);
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// Terminal escape sequences of the cursor and function keys: their getch prefix and scan code.
struct EscKey {
  const char* seq;
  uint8_t ascii, scan;
};
// Feed tries a match after each byte, so no entry may be the beginning of another: the shorter
// would fire first. Entries must also fit in kPendingSize bytes.
constexpr EscKey kEscKeys[] = {
    {"\x1b[A", 0xE0, 0x48}, {"\x1b[B", 0xE0, 0x50}, {"\x1b[C", 0xE0, 0x4D},
    {"\x1b[D", 0xE0, 0x4B}, {"\x1bOA", 0xE0, 0x48}, {"\x1bOB", 0xE0, 0x50},
    {"\x1bOC", 0xE0, 0x4D}, {"\x1bOD", 0xE0, 0x4B}, {"\x1b[H", 0xE0, 0x47},
    {"\x1b[F", 0xE0, 0x4F}, {"\x1b[1~", 0xE0, 0x47}, {"\x1b[4~", 0xE0, 0x4F},
    {"\x1b[2~", 0xE0, 0x52}, {"\x1b[3~", 0xE0, 0x53}, {"\x1b[5~", 0xE0, 0x49},
    {"\x1b[6~", 0xE0, 0x51}, {"\x1bOP", 0, 0x3B},     {"\x1bOQ", 0, 0x3C},
    {"\x1bOR", 0, 0x3D},     {"\x1bOS", 0, 0x3E},     {"\x1b[15~", 0, 0x3F},
    {"\x1b[17~", 0, 0x40},   {"\x1b[18~", 0, 0x41},   {"\x1b[19~", 0, 0x42},
    {"\x1b[20~", 0, 0x43},   {"\x1b[21~", 0, 0x44},   {"\x1b[23~", 0, 0x85},
    {"\x1b[24~", 0, 0x86}};

}  // namespace

std::string Cp437ToUtf8(uint8_t c) {
  // The table starts at 0x80: 0xB0 reads kHigh[0x30], which is 0x2591, the light shade.
  if (c >= 0x80) return Utf8(kHigh[c - 0x80]);
  if (c == 0x7F) return Utf8(0x2302);
  // The excluded codes fall through as raw bytes, so the terminal acts on them instead of showing
  // a glyph; 0x1B lets escape sequences work.
  if (c > 0 && c < 0x20 && c != '\n' && c != '\t' && c != '\b' && c != 0x1B && c != '\a')
    return Utf8(kLow[c]);
  return std::string(1, static_cast<char>(c));
}

Console::~Console() { StopInput(); }

void Console::Write(const char* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = static_cast<uint8_t>(bytes[i]);
    // Dropped before the conversion, which would turn 0x0D into the note glyph 0x266A.
    if (c == '\r') continue;
    if (c == 0) continue;
    std::string s = Cp437ToUtf8(c);
    std::fwrite(s.data(), 1, s.size(), stdout);
  }
}

void Console::Flush() { std::fflush(stdout); }

void Console::StartInput() {
  // A second call would save the raw settings over the original ones, and StopInput could no
  // longer restore the terminal.
  if (started_) return;
  started_ = true;
  static_assert(sizeof(termios) <= sizeof saved_termios_, "termios copy too small");
  termios t;
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &t) == 0) {
    std::memcpy(saved_termios_, &t, sizeof t);
    termios r = t;
    r.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));  // ISIG stays: Ctrl+C is a break
    // Without IXON, Ctrl+S and Ctrl+Q arrive as keys; without ICRNL, Enter arrives as "\r", the
    // code Feed passes on.
    r.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
    // With both at 0, read returns at once even when no byte is waiting.
    r.c_cc[VMIN] = 0;
    r.c_cc[VTIME] = 0;
    // Set only once the change has succeeded, so that StopInput restores settings only when there
    // is something to undo.
    if (tcsetattr(STDIN_FILENO, TCSANOW, &r) == 0) raw_ = true;
  }
}

void Console::StopInput() {
  if (raw_) {
    termios t;
    std::memcpy(&t, saved_termios_, sizeof t);
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    raw_ = false;
  }
  // Lets StartInput save the settings afresh. eof_ is kept, so input that has ended stays closed
  // after a restart.
  started_ = false;
}

size_t Console::ReadAvailable(uint8_t* buf, size_t max) {
  if (!started_ || eof_) return 0;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  // A pipe closed by its writer can report POLLHUP alone; read must still run then, or the end
  // would go unnoticed and input_open() would stay true.
  if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP))) return 0;
  ssize_t n = read(STDIN_FILENO, buf, max);
  if (n <= 0) {
    // In raw mode a read of 0 bytes can just mean that no key is waiting, so it does not count as
    // the end.
    if (!raw_) eof_ = true;  // a pipe or file that has ended
    return 0;
  }
  return static_cast<size_t>(n);
}

// Looks for an entry equal to all the pending bytes. On false the outputs are left unset and the
// caller decides whether to wait for more.
bool Console::Translate(uint8_t* ascii, uint8_t* scan) const {
  for (const EscKey& k : kEscKeys) {
    size_t len = std::strlen(k.seq);
    // Comparing lengths first keeps a partial sequence from matching: "\x1b[1" waits until "~"
    // makes it Home or "5~" makes it F5.
    if (static_cast<size_t>(pending_len_) == len && std::memcmp(pending_, k.seq, len) == 0) {
      *ascii = k.ascii;
      *scan = k.scan;
      return true;
    }
  }
  return false;
}

}  // namespace pc
