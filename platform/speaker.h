// The PC speaker: port 0x61 gates timer channel 2 (bit 0) onto the speaker (bit 1). The
// tone is a square wave at 1193181 / divisor Hz; each change is stamped with the clock.
// Depends on: clock.h, pit.h. Owns: no globals.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/clock.h"
#include "platform/pit.h"

namespace pc {

class Speaker {
 public:
  static constexpr uint16_t kPort = 0x61;

  // divisor: channel 2's count while the speaker sounds, 0 while it is silent.
  using ToneSink = std::function<void(Cycles when, uint32_t divisor)>;

  void set_output(ToneSink sink) { sink_ = std::move(sink); }
  //   where tone changes go
  void Write(uint8_t value, Cycles now, const Pit& pit);
  //   port 0x61: bit 0 gate of channel 2, bit 1 speaker data enable
  uint8_t Read(Cycles now) const;
  //   port 0x61 as written, with bit 4 the refresh toggle (every 15 us) and bit 5 channel 2's output
  void Update(Cycles now, const Pit& pit);
  //   channel 2 may have been reprogrammed: emits the new tone if it changed
  uint32_t divisor() const { return tone_; }
  //   the sounding divisor, 0 when silent

 private:
  uint8_t port_ = 0;
  uint32_t tone_ = 0;
  ToneSink sink_;
};

}  // namespace pc
