// The keyboard and its controller.
// Depends on: kbc.h. Owns: no globals.
#include "platform/kbc.h"

#include <algorithm>
#include <limits>

namespace pc {

bool Kbc::Held(KeyCode key) const { return held_[static_cast<size_t>(KeySlot(key))]; }

void Kbc::PushByte(uint8_t byte) {
  if (count_ == kQueueSize) {
    ++dropped_;
    return;
  }
  queue_[(head_ + count_) % kQueueSize] = byte;
  ++count_;
}

void Kbc::Send(KeyCode key, bool release) {
  if (key == kPauseKey) {
    if (!release)
      for (uint8_t b : {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}) PushByte(b);
    return;
  }
  uint8_t code = static_cast<uint8_t>((key & 0x7F) | (release ? 0x80 : 0));
  if (key == kPrintScreenKey) {
    // Print Screen wraps itself in a fake shift.
    if (!release) {
      for (uint8_t b : {0xE0, 0x2A, 0xE0, 0x37}) PushByte(b);
    } else {
      for (uint8_t b : {0xE0, 0xB7, 0xE0, 0xAA}) PushByte(b);
    }
    return;
  }
  if (key & kExtended) PushByte(0xE0);
  PushByte(code);
}

void Kbc::Press(KeyCode key, Cycles now) {
  const size_t i = static_cast<size_t>(KeySlot(key));
  if (held_[i]) return;
  held_[i] = true;
  Send(key, false);
  if (key == kPauseKey) {
    held_[i] = false;  // Pause has no release and does not repeat
    return;
  }
  repeat_key_ = key;
  next_repeat_ = now + kRepeatDelay;
}

void Kbc::Release(KeyCode key, Cycles) {
  const size_t i = static_cast<size_t>(KeySlot(key));
  if (!held_[i]) return;
  held_[i] = false;
  Send(key, true);
  if (repeat_key_ == key) repeat_key_ = 0;  // releasing another key keeps the repeat going
}

void Kbc::ReleaseAll(Cycles now) {
  for (int i = 0; i < kKeySlots; ++i)
    if (held_[static_cast<size_t>(i)]) Release(SlotKey(i), now);
}

bool Kbc::Service(Cycles now) {
  while (repeat_key_ && next_repeat_ <= now) {
    Send(repeat_key_, false);
    next_repeat_ += kRepeatPeriod;
  }
  if (taken_) {
    // Service runs at the safe point of the read: the next byte is on its way from now.
    taken_ = false;
    next_latch_ = now + kByteCycles;
  }
  if (obf_ || count_ == 0 || now < next_latch_) return false;
  latch_ = queue_[head_];
  head_ = (head_ + 1) % kQueueSize;
  --count_;
  obf_ = true;
  return true;
}

Cycles Kbc::NextEvent(Cycles now) const {
  Cycles next = std::numeric_limits<Cycles>::max();
  if (!obf_ && count_ > 0) next = taken_ ? now + kByteCycles : std::max(now, next_latch_);
  if (repeat_key_) next = std::min(next, next_repeat_);
  return next;
}

uint8_t Kbc::Read(uint16_t port) {
  if (port == kDataPort) {
    // The byte stays latched; a second read gives it again until the next one arrives.
    if (obf_) taken_ = true;
    obf_ = false;
    return latch_;
  }
  // Status: output buffer full in bit 0, system flag, keyboard not inhibited.
  return static_cast<uint8_t>(0x14 | (obf_ ? 1 : 0));
}

}  // namespace pc
