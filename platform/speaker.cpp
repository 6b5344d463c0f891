// The PC speaker.
// Depends on: speaker.h. Owns: no globals.
#include "platform/speaker.h"

namespace pc {

void Speaker::Write(uint8_t value, Cycles now, const Pit& pit) {
  port_ = value & 0x0F;
  Update(now, pit);
}

uint8_t Speaker::Read(Cycles now) const {
  uint8_t v = port_;
  if ((now / 18) & 1) v |= 0x10;  // DRAM refresh toggles bit 4 every 15.08 us
  if (tone_) {
    // Channel 2 in mode 3 is high for the first half of each period.
    if ((now % tone_) < tone_ / 2) v |= 0x20;
  } else if (port_ & 1) {
    v |= 0x20;
  }
  return v;
}

void Speaker::Update(Cycles now, const Pit& pit) {
  uint32_t tone = ((port_ & 3) == 3 && pit.Armed(2)) ? pit.Divisor(2) : 0;
  if (tone == tone_) return;
  tone_ = tone;
  if (sink_) sink_(now, tone);
}

}  // namespace pc
