// The machine's sound output: Sound Blaster DAC levels and PC speaker tones, each stamped
// with machine time, rendered in machine time to 16-bit mono samples at the output rate.
// The held 5 kHz DAC steps are low-passed against their images (steeply, from 2.4 kHz, as
// nothing the card plays lies above half its rate), the speaker's square is band-limited,
// DC is removed. Sample n stands for machine time n x 1193181 / rate exactly.
// Depends on: clock.h. Owns: no globals.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/clock.h"

namespace pc {

class Mixer {
 public:
  static constexpr int kDefaultRate = 48000;   // output samples a second
  static constexpr int kEventCapacity = 4096;  // stamped changes held before rendering

  explicit Mixer(int rate = kDefaultRate);
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  int rate() const { return rate_; }
  //   output samples a second
  void Dac(Cycles when, uint8_t level);
  //   the DAC holds level (unsigned 8-bit, 128 silence) from when on; times never go back
  void Tone(Cycles when, uint32_t divisor);
  //   the speaker plays 1193181 / divisor Hz from when on; 0 is silence
  void RenderTo(Cycles until);
  //   renders every output sample whose time is before until
  size_t available() const { return out_.size() - out_read_; }
  //   rendered samples not yet taken
  size_t Take(int16_t* out, size_t max);
  //   moves up to max rendered samples to out, oldest first; returns how many
  uint64_t rendered() const { return rendered_; }
  //   output samples rendered since power-on

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int rate_;
  std::vector<int16_t> out_;
  size_t out_read_ = 0;
  uint64_t rendered_ = 0;
};

}  // namespace pc
