// The keyboard and its controller: key presses from the host become scan code set 1
// bytes (0xE0 before extended keys), each latched in port 0x60 and raising IRQ 1. The
// keyboard makes its own typematic repeat of the last key pressed; host repeats are ignored.
// Depends on: clock.h, key_profile.h (the keys by their codes). Owns: no globals.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "platform/clock.h"
#include "platform/key_profile.h"

namespace pc {

class Kbc {
 public:
  static constexpr uint16_t kDataPort = 0x60;
  static constexpr uint16_t kStatusPort = 0x64;
  static constexpr int kQueueSize = 32;           // bytes the keyboard holds before dropping
  static constexpr Cycles kRepeatDelay = MsToCycles(500);   // first typematic repeat
  static constexpr Cycles kRepeatPeriod = kPitHz / 30;      // then about 30 a second
  static constexpr Cycles kByteCycles = kPitHz / 1000;      // a byte on the keyboard wire, ~1 ms

  void Press(KeyCode key, Cycles now);
  //   the key goes down; a key already down is ignored (that is a host repeat)
  void Release(KeyCode key, Cycles now);
  //   the key goes up; a key already up is ignored
  void ReleaseAll(Cycles now);
  //   every held key goes up (the window lost the focus)
  bool Held(KeyCode key) const;
  //   true while the key is down
  void PushByte(uint8_t byte);
  //   a raw byte into the keyboard's queue, as from the keyboard itself
  bool Service(Cycles now);
  //   sends due typematic repeats; latches the next byte once port 0x60 has been read and
  //   kByteCycles have passed since; true when a byte was latched (the caller raises IRQ 1)
  bool Due(Cycles now) const {
    return taken_ || (repeat_key_ && next_repeat_ <= now) || (!obf_ && count_ > 0 && now >= next_latch_);
  }
  //   true when Service has work at now (the machine skips it otherwise)
  Cycles NextEvent(Cycles now) const;
  //   when Service next has work: the waiting byte's latch or the next repeat, whichever
  //   comes first; never when neither waits
  uint8_t Read(uint16_t port);
  //   0x60: the latched byte (reading empties the output buffer; the byte stays latched
  //   until the next arrives); 0x64: the status
  bool output_full() const { return obf_; }
  //   true while a latched byte has not been read
  uint64_t dropped() const { return dropped_; }
  //   bytes lost to a full queue

 private:
  void Send(KeyCode key, bool release);

  std::array<uint8_t, kQueueSize> queue_{};
  int head_ = 0, count_ = 0;
  uint8_t latch_ = 0;
  bool obf_ = false;
  bool taken_ = false;       // the latched byte was read; Service starts the next byte's trip
  Cycles next_latch_ = 0;    // no byte is latched before this
  std::bitset<kKeySlots> held_;  // by KeySlot
  KeyCode repeat_key_ = 0;   // 0: nothing repeats
  Cycles next_repeat_ = 0;
  uint64_t dropped_ = 0;
};

}  // namespace pc
