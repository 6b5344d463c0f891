// The BIOS tick count and keyboard buffer.
// Depends on: bios.h. Owns: no globals.
#include "platform/bios.h"

#include <cctype>

namespace pc {

namespace {

// US layout, scan code set 1, codes 0x00-0x39: unshifted and shifted ASCII (0: none).
constexpr char kPlain[] =
    "\0\x1b"
    "1234567890-=\b\t"
    "qwertyuiop[]\r\0"
    "asdfghjkl;'`\0\\"
    "zxcvbnm,./\0*\0 ";
constexpr char kShifted[] =
    "\0\x1b"
    "!@#$%^&*()_+\b\t"
    "QWERTYUIOP{}\r\0"
    "ASDFGHJKL:\"~\0|"
    "ZXCVBNM<>?\0*\0 ";
constexpr int kAsciiKeys = 0x3A;  // codes covered by the tables above

}  // namespace

void Bios::Tick() {
  if (++ticks_ >= kTicksPerDay) ticks_ = 0;
}

bool Bios::Put(uint8_t ascii, uint8_t scan) {
  int next = (tail_ + 1) % kKeyBufferSize;
  if (next == head_) return false;
  buffer_[tail_] = static_cast<uint16_t>(scan << 8 | ascii);
  tail_ = next;
  return true;
}

int Bios::Get() {
  if (pending_scan_ >= 0) {
    int s = pending_scan_;
    pending_scan_ = -1;
    return s;
  }
  if (Empty()) return -1;
  uint16_t w = buffer_[head_];
  head_ = (head_ + 1) % kKeyBufferSize;
  uint8_t ascii = w & 0xFF, scan = w >> 8;
  if (ascii == 0 || ascii == 0xE0) pending_scan_ = scan;
  return ascii;
}

void Bios::ScanCode(uint8_t byte) {
  if (e1_left_ > 0) {  // the rest of Pause's sequence
    --e1_left_;
    return;
  }
  if (byte == 0xE1) {
    e1_left_ = 5;
    return;
  }
  if (byte == 0xE0) {
    e0_ = true;
    return;
  }
  bool extended = e0_;
  e0_ = false;
  bool release = byte & 0x80;
  uint8_t code = byte & 0x7F;

  // Modifiers change the state and put nothing in the buffer.
  switch (code) {
    case 0x2A: if (!extended) shift_l_ = !release; return;  // E0 2A is Print Screen's fake shift
    case 0x36: if (!extended) shift_r_ = !release; return;
    case 0x1D: ctrl_ = !release; return;
    case 0x38: alt_ = !release; return;
    case 0x3A: if (!release) caps_ = !caps_; return;
    case 0x45: case 0x46: return;  // Num Lock, Scroll Lock: toggles only
    default: break;
  }
  if (release) return;
  bool shift = shift_l_ || shift_r_;

  if (extended) {
    if (code == 0x1C) { Put('\r', 0xE0); return; }   // keypad Enter
    if (code == 0x35) { Put('/', 0xE0); return; }    // keypad slash
    if (code == 0x37) return;                        // Print Screen
    // The grey cursor block: 0xE0 and the scan code.
    Put(0xE0, code);
    return;
  }
  if (code < kAsciiKeys) {
    char c = shift ? kShifted[code] : kPlain[code];
    if (std::isalpha(static_cast<unsigned char>(c)) && caps_) {
      c = static_cast<char>(shift ? std::tolower(c) : std::toupper(c));
    }
    if (alt_) {
      Put(0, code);  // Alt with a key: 0 and its scan code
      return;
    }
    if (ctrl_ && std::isalpha(static_cast<unsigned char>(c))) {
      Put(static_cast<uint8_t>(std::toupper(c) - '@'), code);
      return;
    }
    if (c) Put(static_cast<uint8_t>(c), code);
    return;
  }
  // Function keys, the keypad with Num Lock off, F11 and F12: 0 and the scan code;
  // keypad minus and plus keep their characters.
  if (code == 0x4A) { Put('-', code); return; }
  if (code == 0x4E) { Put('+', code); return; }
  Put(0, code);
}

}  // namespace pc
