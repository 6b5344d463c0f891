// The 8259 interrupt controller of the PC's first eight IRQs: request, in-service and
// mask registers, fixed priority (IRQ 0 highest), non-specific end of interrupt.
// Depends on: nothing. Owns: no globals.
#pragma once

#include <cstdint>

namespace pc {

class Pic {
 public:
  static constexpr uint16_t kCommandPort = 0x20;
  static constexpr uint16_t kDataPort = 0x21;
  static constexpr int kVectorBase = 8;  // IRQ n arrives on vector 8 + n, as the BIOS sets it

  void Raise(int irq) { irr_ |= static_cast<uint8_t>(1u << irq); }
  //   a device asks for service; a request already pending is not counted twice
  bool Pending(int irq) const { return irr_ & (1u << irq); }
  //   true while irq waits for delivery
  int Next() const {
    // Fixed priority: the lowest unmasked request, unless it or a higher one is in service.
    unsigned requested = irr_ & ~imr_ & 0xFFu;
    unsigned first = requested & (0u - requested);
    if (!first || (isr_ & ((first << 1) - 1))) return -1;
    return __builtin_ctz(first);
  }
  //   the IRQ that would be delivered now (unmasked, above everything in service), or -1
  void Acknowledge(int irq) {
    const auto bit = static_cast<uint8_t>(1u << irq);
    irr_ &= static_cast<uint8_t>(~bit);
    isr_ |= bit;
  }
  //   the CPU takes irq: it moves from requested to in service
  void Write(uint16_t port, uint8_t value);
  //   0x20: 0x20 is a non-specific EOI, 0x60 + n a specific one; 0x21: the mask register
  uint8_t Read(uint16_t port) const;
  //   0x20: the request register; 0x21: the mask register
  uint8_t in_service() const { return isr_; }
  //   the in-service register
  uint64_t eoi_count() const { return eois_; }
  //   end-of-interrupt commands received

 private:
  uint8_t irr_ = 0, isr_ = 0, imr_ = 0;
  uint64_t eois_ = 0;
};

}  // namespace pc
