// A Sound Blaster DSP at a base port, as the later cards (DSP 4.xx) behave: reset and its
// 0xAA answer, the write-buffer and read-buffer status bits, direct 8-bit output (0x10), the
// speaker commands (0xD1/0xD3, taken and remembered for 0xD8, but the output stays on) and
// the version query (0xE1). Each output byte is held until the next, stamped with the clock.
// Depends on: clock.h. Owns: no globals.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/clock.h"

namespace pc {

class SoundBlaster {
 public:
  static constexpr int kNoCard = -1;                       // base port value for "no card"
  static constexpr Cycles kResetAnswer = 24;               // about 20 us from reset to 0xAA
  static constexpr Cycles kBusyCycles = 2;                 // write buffer busy after a byte
  static constexpr int kReadQueueSize = 4;                 // bytes the DSP can hold for reading

  // level: the 8-bit unsigned output as heard.
  using OutputSink = std::function<void(Cycles when, uint8_t level)>;

  explicit SoundBlaster(int base = 0x220) : base_(base) {}

  void set_output(OutputSink sink) { sink_ = std::move(sink); }
  //   where output levels go
  int base() const { return base_; }
  //   the card's base port, or kNoCard
  bool Claims(uint16_t port) const;
  //   true for the card's ports base+6, +0xA, +0xC, +0xE
  void Write(uint16_t port, uint8_t value, Cycles now);
  //   +6 reset (1 then 0), +0xC command or data
  uint8_t Read(uint16_t port, Cycles now);
  //   +0xA data, +0xC write status (bit 7 busy), +0xE read status (bit 7 data waiting)
  bool speaker_switch() const { return speaker_; }
  //   what 0xD8 answers: true after 0xD1, false after reset or 0xD3 (the output ignores it)
  uint8_t level() const { return level_; }
  //   the last byte of direct output
  uint64_t samples() const { return samples_; }
  //   direct-output bytes received

 private:
  void Command(uint8_t value);
  void Emit(Cycles now);
  void Answer(uint8_t byte);

  int base_;
  OutputSink sink_;
  bool in_reset_ = false;
  Cycles answer_at_ = 0;        // 0: no reset answer pending
  std::array<uint8_t, kReadQueueSize> read_{};
  int read_count_ = 0;
  Cycles busy_until_ = 0;
  uint8_t pending_ = 0;         // command waiting for its data byte, 0 if none
  bool speaker_ = false;
  uint8_t level_ = 128;
  uint64_t samples_ = 0;
};

}  // namespace pc
