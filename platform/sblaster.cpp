// The Sound Blaster DSP.
// Depends on: sblaster.h. Owns: no globals.
#include "platform/sblaster.h"

namespace pc {

bool SoundBlaster::Claims(uint16_t port) const {
  if (base_ == kNoCard) return false;
  // Only the even ports: the game's 16-bit writes put their 0 high byte on base + 0xD,
  // which no device takes. Older cards decoded it as base + 0xC, where that 0 would reach
  // the DSP as a second byte; the game works as meant with the port ignored, as here.
  int off = port - base_;
  return off == 0x6 || off == 0xA || off == 0xC || off == 0xE;
}

void SoundBlaster::Answer(uint8_t byte) {
  if (read_count_ < kReadQueueSize) read_[read_count_++] = byte;
}

void SoundBlaster::Emit(Cycles now) {
  if (sink_) sink_(now, level_);
}

void SoundBlaster::Write(uint16_t port, uint8_t value, Cycles now) {
  int off = port - base_;
  if (off == 0x6) {
    if (value & 1) {
      in_reset_ = true;
    } else if (in_reset_) {
      // Leaving reset: the DSP forgets its commands and answers 0xAA. The early cards also
      // cut their output here until 0xD1; the later ones, modelled here, keep it on.
      in_reset_ = false;
      read_count_ = 0;
      pending_ = 0;
      speaker_ = false;
      answer_at_ = now + kResetAnswer;
    }
    return;
  }
  if (off != 0xC || in_reset_) return;
  busy_until_ = now + kBusyCycles;
  if (pending_) {
    uint8_t cmd = pending_;
    pending_ = 0;
    if (cmd == 0x10) {
      level_ = value;
      ++samples_;
      Emit(now);
    }
    return;
  }
  Command(value);
}

void SoundBlaster::Command(uint8_t value) {
  switch (value) {
    case 0x10: pending_ = 0x10; break;  // direct 8-bit output: one data byte follows
    // The speaker switch of the early cards: the later ones take both commands and keep
    // their output on, so that a program heard before its first 0xD1 (the menus) is heard.
    case 0xD1: speaker_ = true; break;
    case 0xD3: speaker_ = false; break;
    case 0xD8: Answer(speaker_ ? 0xFF : 0x00); break;
    case 0xE1: Answer(4); Answer(5); break;  // DSP version 4.05, a later card
    default: break;                          // commands of other cards: ignored
  }
}

uint8_t SoundBlaster::Read(uint16_t port, Cycles now) {
  if (answer_at_ && now >= answer_at_) {
    answer_at_ = 0;
    Answer(0xAA);
  }
  switch (port - base_) {
    case 0xA: {
      if (read_count_ == 0) return 0xFF;
      uint8_t b = read_[0];
      for (int i = 1; i < read_count_; ++i) read_[i - 1] = read_[i];
      --read_count_;
      return b;
    }
    case 0xC: return (in_reset_ || now < busy_until_) ? 0xFF : 0x7F;
    case 0xE: return read_count_ > 0 ? 0xFF : 0x7F;
    default: return 0xFF;
  }
}

}  // namespace pc
