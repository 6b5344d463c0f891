// The 8253/8254 interval timer: channel 0 drives IRQ 0, channel 2 the PC speaker. Ticks
// fall exactly every divisor input cycles from the moment a count is loaded, so the rate
// is 1193181 / divisor with nothing rounded away.
// Depends on: clock.h. Owns: no globals.
#pragma once

#include <array>
#include <cstdint>

#include "platform/clock.h"

namespace pc {

class Pit {
 public:
  static constexpr uint16_t kChannel0Port = 0x40;
  static constexpr uint16_t kChannel2Port = 0x42;
  static constexpr uint16_t kControlPort = 0x43;
  static constexpr int kChannels = 3;  // counters on the chip

  Pit();

  void Write(uint16_t port, uint8_t value, Cycles now);
  //   control word on 0x43 (select, access, mode; latch command); count bytes on 0x40-0x42
  uint8_t Read(uint16_t port, Cycles now);
  //   count bytes (latched or live) of a channel, in its access order
  uint32_t Divisor(int channel) const { return ch_[channel].divisor; }
  //   the loaded count, 0 read as 65536; 0 while nothing has been loaded since a control word
  bool Armed(int channel) const { return ch_[channel].armed; }
  //   true while the channel counts
  Cycles NextTick() const { return next_tick_; }
  //   machine time of channel 0's next terminal count (UINT64_MAX while stopped)
  bool TakeTick(Cycles now) {
    if (next_tick_ > now) return false;
    next_tick_ += ch_[0].divisor;
    ++ticks_;
    return true;
  }
  //   true once for each channel-0 tick due by now, earliest first
  uint64_t ticks() const { return ticks_; }
  //   channel-0 ticks so far

 private:
  struct Channel {
    uint8_t access = 3;      // 1 low byte, 2 high byte, 3 low then high
    uint8_t mode = 3;
    bool armed = false;
    bool write_high = false; // next byte of a low/high write is the high one
    bool read_high = false;
    bool latched = false;
    uint16_t latch = 0;
    uint16_t pending_low = 0;
    uint32_t divisor = 0;
    Cycles loaded_at = 0;
  };
  void Load(int channel, uint32_t count, Cycles now);
  uint16_t Count(int channel, Cycles now) const;

  std::array<Channel, kChannels> ch_;
  Cycles next_tick_;
  uint64_t ticks_ = 0;
};

}  // namespace pc
