// The 8253/8254 interval timer.
// Depends on: pit.h. Owns: no globals.
#include "platform/pit.h"

#include <limits>

namespace pc {

namespace {
constexpr Cycles kNever = std::numeric_limits<Cycles>::max();
}

Pit::Pit() : next_tick_(kNever) {
  // As the BIOS leaves it: channel 0 in mode 3 with count 0 (65536), 18.2065 ticks a second.
  Load(0, 65536, 0);
}

void Pit::Load(int channel, uint32_t count, Cycles now) {
  Channel& c = ch_[channel];
  c.divisor = count == 0 ? 65536 : count;
  c.armed = true;
  c.loaded_at = now;
  if (channel == 0) next_tick_ = now + c.divisor;
}

uint16_t Pit::Count(int channel, Cycles now) const {
  const Channel& c = ch_[channel];
  if (!c.armed || c.divisor == 0) return 0;
  Cycles elapsed = (now - c.loaded_at) % c.divisor;
  // Mode 3 counts down by two, twice per period; mode 2 by one.
  uint32_t left = c.divisor - static_cast<uint32_t>(elapsed);
  if (c.mode == 3) left = (left * 2) % c.divisor;
  return static_cast<uint16_t>(left);
}

void Pit::Write(uint16_t port, uint8_t value, Cycles now) {
  if (port == kControlPort) {
    int channel = value >> 6;
    if (channel == 3) return;  // read-back command: not used by DOS programs of the time
    Channel& c = ch_[channel];
    uint8_t access = (value >> 4) & 3;
    if (access == 0) {  // counter latch
      if (!c.latched) {
        c.latch = Count(channel, now);
        c.latched = true;
        c.read_high = false;
      }
      return;
    }
    // A control word resets the channel: it stops until its new count is written.
    c.access = access;
    c.mode = (value >> 1) & 7;
    if (c.mode > 5) c.mode -= 4;  // modes 6 and 7 are aliases of 2 and 3
    c.armed = false;
    c.divisor = 0;
    c.write_high = false;
    c.read_high = false;
    c.latched = false;
    if (channel == 0) next_tick_ = kNever;
    return;
  }
  int channel = port - kChannel0Port;
  if (channel < 0 || channel >= kChannels) return;
  Channel& c = ch_[channel];
  switch (c.access) {
    case 1: Load(channel, value, now); break;
    case 2: Load(channel, static_cast<uint32_t>(value) << 8, now); break;
    default:
      if (!c.write_high) {
        c.pending_low = value;
        c.write_high = true;
      } else {
        c.write_high = false;
        Load(channel, c.pending_low | static_cast<uint32_t>(value) << 8, now);
      }
  }
}

uint8_t Pit::Read(uint16_t port, Cycles now) {
  int channel = port - kChannel0Port;
  if (channel < 0 || channel >= kChannels) return 0xFF;
  Channel& c = ch_[channel];
  uint16_t count = c.latched ? c.latch : Count(channel, now);
  uint8_t byte;
  switch (c.access) {
    case 1: byte = count & 0xFF; c.latched = false; break;
    case 2: byte = count >> 8; c.latched = false; break;
    default:
      byte = c.read_high ? count >> 8 : count & 0xFF;
      if (c.read_high) c.latched = false;
      c.read_high = !c.read_high;
  }
  return byte;
}

}  // namespace pc
