// The VGA: display memory, the DAC with its 6-bit colour registers, the input status
// register with its vertical retrace bit, and the two modes the game uses (13h and 3).
// Timing is that of the 400-line modes: 449 lines of 800 dots at 25.175 MHz, 70.086 Hz.
// Depends on: clock.h. Owns: video_memory, the 64 KiB window at 0xA0000.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/clock.h"

namespace pc {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kScreenBytes = kScreenWidth * kScreenHeight;  // bytes shown in mode 13h
constexpr uint32_t kVideoMemorySize = 65536;                // bytes of the A000 window

// Display memory as the CPU sees it at 0xA0000.
extern char video_memory[kVideoMemorySize];

struct Rgb8 {
  uint8_t r, g, b;
};

// The colour each pixel value shows on the screen, 8 bits a component.
using Palette = std::array<Rgb8, 256>;

// A run of picture rows, first .. last - 1.
struct RowRun {
  int first, last;
};

class Vga {
 public:
  static constexpr uint16_t kPelMaskPort = 0x3C6;
  static constexpr uint16_t kDacReadIndexPort = 0x3C7;
  static constexpr uint16_t kDacWriteIndexPort = 0x3C8;
  static constexpr uint16_t kDacDataPort = 0x3C9;
  static constexpr uint16_t kInputStatusPort = 0x3DA;
  static constexpr int kColours = 256;  // DAC entries

  // One frame: 449 lines x 800 dots at 25.175 MHz, in PIT cycles (a fraction, kept exact).
  static constexpr uint64_t kFrameNum = 449ull * 800 * kPitHz;
  static constexpr uint64_t kFrameDen = 25175000;
  // Vertical sync lasts 2 of the 449 lines.
  static constexpr Cycles kRetraceCycles = (2ull * 800 * kPitHz + 25175000 / 2) / 25175000;

  Vga();

  void Write(uint16_t port, uint8_t value);
  //   DAC index and data ports, the pel mask
  uint8_t Read(uint16_t port, Cycles now);
  //   DAC data (auto-increment after blue), DAC state, write index, pel mask, input status
  void SetMode(int mode);
  //   13h clears display memory and loads the default palette; 3 is text
  int mode() const { return mode_; }
  //   0x13 or 3
  static Cycles FrameStart(uint64_t frame);
  //   machine time at which retrace number frame begins
  static uint64_t FrameAt(Cycles t);
  //   the number of retraces begun by time t
  static bool InRetrace(Cycles t);
  //   true while bit 3 of the input status register is set
  static Cycles NextEdge(Cycles t);
  //   the next time after t at which the retrace bit changes
  static Cycles RetraceFrom(Cycles t);
  //   the start of the first retrace that begins at t or after it
  const std::array<uint8_t, kColours * 3>& dac() const { return dac_; }
  //   the colour registers, 6 bits a component, r g b per entry
  uint8_t pel_mask() const { return pel_mask_; }
  //   the pel mask applied to every pixel before the DAC
  static Rgb8 To8Bit(uint8_t r6, uint8_t g6, uint8_t b6);
  //   the 6-bit DAC output as 8-bit colour: (c x 255 + 31) / 63
  static Palette Colours(const std::array<uint8_t, kColours * 3>& dac, uint8_t pel_mask);
  //   what each pixel value shows: DAC entry (value & pel_mask), as To8Bit gives it
  void Picture(uint8_t* rgb_out) const;
  //   the 320 x 200 picture through the DAC, 3 bytes a pixel
  uint64_t dac_writes() const { return dac_writes_; }
  //   colour component writes so far

 private:
  int mode_ = 3;
  std::array<uint8_t, kColours * 3> dac_{};
  uint8_t write_index_ = 0, write_phase_ = 0;
  uint8_t read_index_ = 0, read_phase_ = 0;
  uint8_t dac_state_ = 0;  // 0: last index written was for writing, 3: for reading
  uint8_t pel_mask_ = 0xFF;
  uint64_t dac_writes_ = 0;
};

// True when the n bytes at a and b are alike (n a multiple of 8), compared eight at a time:
// the page's C library compares one byte at a time, and a picture is compared every retrace.
inline bool BytesAlike(const uint8_t* a, const uint8_t* b, size_t n) {
  for (size_t i = 0; i < n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  return true;
}

// Copies the rows of the 320 x 200 picture that differ from kept into kept, and calls
// run(RowRun) for each run of them, top to bottom; true when any row differed.
template <typename Run>
bool ChangedRows(const uint8_t* picture, uint8_t* kept, Run&& run) {
  int start = -1;
  bool any = false;
  for (int r = 0; r <= kScreenHeight; ++r) {
    bool changed = false;
    if (r < kScreenHeight) {
      const size_t at = static_cast<size_t>(r) * kScreenWidth;
      if (!BytesAlike(picture + at, kept + at, kScreenWidth)) {
        std::memcpy(kept + at, picture + at, kScreenWidth);
        changed = any = true;
      }
    }
    if (changed && start < 0) start = r;
    if (!changed && start >= 0) {
      run(RowRun{start, r});
      start = -1;
    }
  }
  return any;
}

}  // namespace pc
