// The system's own side of the PC: the BIOS tick count kept by the timer handler on
// vector 8, and the keyboard buffer filled by the keyboard handler on vector 9 the way a
// DOS compiler's getch sees it (ASCII, or 0 / 0xE0 and the scan code; nothing for Shift,
// Ctrl, Alt or Caps Lock).
// Depends on: nothing. Owns: no globals.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

class Bios {
 public:
  static constexpr int kKeyBufferSize = 16;        // words in the ring; one stays empty
  static constexpr uint32_t kTicksPerDay = 0x1800B0;  // the count wraps at midnight

  explicit Bios(uint32_t ticks = 0) : ticks_(ticks % kTicksPerDay) {}

  uint32_t ticks() const { return ticks_; }
  //   ticks since midnight
  void Tick();
  //   one tick of the 18.2 Hz clock, wrapping at midnight
  void ScanCode(uint8_t byte);
  //   one byte from port 0x60: tracks the shift state and fills the key buffer
  bool Put(uint8_t ascii, uint8_t scan);
  //   a key into the buffer (false when full: the BIOS beeps and drops it)
  bool Empty() const { return head_ == tail_; }
  //   true when no key waits
  int Get();
  //   the next getch value (a two-part key gives its prefix now and its scan code next), -1 if none
  bool HasPending() const { return pending_scan_ >= 0 || !Empty(); }
  //   true while getch has something to return without waiting

 private:
  uint32_t ticks_;
  std::array<uint16_t, kKeyBufferSize> buffer_{};
  int head_ = 0, tail_ = 0;
  int pending_scan_ = -1;   // the second half of a two-part key
  bool e0_ = false;         // the previous byte was the 0xE0 prefix
  int e1_left_ = 0;         // bytes of the Pause sequence still to skip
  bool shift_l_ = false, shift_r_ = false, ctrl_ = false, alt_ = false, caps_ = false;
};

}  // namespace pc
