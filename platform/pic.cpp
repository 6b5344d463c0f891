// The 8259 interrupt controller.
// Depends on: pic.h. Owns: no globals.
#include "platform/pic.h"

namespace pc {

void Pic::Write(uint16_t port, uint8_t value) {
  if (port == kDataPort) {
    imr_ = value;
    return;
  }
  if (value == 0x20) {  // non-specific EOI: the highest-priority IRQ in service ends
    for (int irq = 0; irq < 8; ++irq) {
      if (isr_ & (1u << irq)) {
        isr_ &= static_cast<uint8_t>(~(1u << irq));
        break;
      }
    }
    ++eois_;
  } else if ((value & 0xF8) == 0x60) {  // specific EOI
    isr_ &= static_cast<uint8_t>(~(1u << (value & 7)));
    ++eois_;
  }
}

uint8_t Pic::Read(uint16_t port) const { return port == kDataPort ? imr_ : irr_; }

}  // namespace pc
