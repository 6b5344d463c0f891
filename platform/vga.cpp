// The VGA: DAC, retrace timing, modes, and the default palette of mode 13h.
// Depends on: vga.h. Owns: video_memory.
#include "platform/vga.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

namespace pc {

alignas(64) char video_memory[kVideoMemorySize];

namespace {

// The default mode-13h palette: the 16 text colours, 16 greys, then hue wheels of 24
// hues at three intensities and three saturations, and 8 blacks.
void DefaultPalette(std::array<uint8_t, Vga::kColours * 3>& dac) {
  static const uint8_t ega[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  int i = 0;
  for (; i < 16; ++i)
    for (int c = 0; c < 3; ++c) dac[i * 3 + c] = ega[i][c];
  for (int g = 0; g < 16; ++g, ++i)
    for (int c = 0; c < 3; ++c) dac[i * 3 + c] = static_cast<uint8_t>(g * 63 / 15);
  static const int top[3] = {63, 28, 16};
  for (int level = 0; level < 3; ++level) {
    for (int sat = 0; sat < 3; ++sat) {
      double hi = top[level];
      double lo = hi * (sat == 0 ? 0.0 : sat == 1 ? 0.5 : 0.72);
      for (int hue = 0; hue < 24; ++hue, ++i) {
        double h = hue / 4.0;  // six sectors of four steps
        int sector = static_cast<int>(h);
        double f = h - sector;
        double up = lo + (hi - lo) * f, down = hi - (hi - lo) * f;
        double rgb[3];
        switch (sector) {
          case 0: rgb[0] = up; rgb[1] = lo; rgb[2] = hi; break;              // blue to magenta
          case 1: rgb[0] = hi; rgb[1] = lo; rgb[2] = down; break;            // magenta to red
          case 2: rgb[0] = hi; rgb[1] = up; rgb[2] = lo; break;              // red to yellow
          case 3: rgb[0] = down; rgb[1] = hi; rgb[2] = lo; break;            // yellow to green
          case 4: rgb[0] = lo; rgb[1] = hi; rgb[2] = up; break;              // green to cyan
          default: rgb[0] = lo; rgb[1] = down; rgb[2] = hi; break;           // cyan to blue
        }
        for (int c = 0; c < 3; ++c) dac[i * 3 + c] = static_cast<uint8_t>(std::lround(rgb[c]));
      }
    }
  }
  for (; i < Vga::kColours; ++i)
    for (int c = 0; c < 3; ++c) dac[i * 3 + c] = 0;
}

}  // namespace

Vga::Vga() { DefaultPalette(dac_); }

Rgb8 Vga::To8Bit(uint8_t r6, uint8_t g6, uint8_t b6) {
  auto up = [](uint8_t c) { return static_cast<uint8_t>((c * 255 + 31) / 63); };
  return {up(r6 & 63), up(g6 & 63), up(b6 & 63)};
}

void Vga::Write(uint16_t port, uint8_t value) {
  switch (port) {
    case kPelMaskPort: pel_mask_ = value; break;
    case kDacReadIndexPort:
      read_index_ = value;
      read_phase_ = 0;
      dac_state_ = 3;
      break;
    case kDacWriteIndexPort:
      write_index_ = value;
      write_phase_ = 0;
      dac_state_ = 0;
      break;
    case kDacDataPort:
      // The DAC keeps 6 bits of each component; the top two are dropped.
      dac_[write_index_ * 3 + write_phase_] = value & 63;
      ++dac_writes_;
      if (++write_phase_ == 3) {
        write_phase_ = 0;
        ++write_index_;  // wraps from 255 to 0
      }
      break;
    default: break;
  }
}

uint8_t Vga::Read(uint16_t port, Cycles now) {
  switch (port) {
    case kPelMaskPort: return pel_mask_;
    case kDacReadIndexPort: return dac_state_;
    case kDacWriteIndexPort: return write_index_;
    case kDacDataPort: {
      uint8_t v = dac_[read_index_ * 3 + read_phase_];
      if (++read_phase_ == 3) {
        read_phase_ = 0;
        ++read_index_;
      }
      return v;
    }
    case kInputStatusPort:
      // Bit 3: vertical retrace; bit 0: display disabled, also set during retrace.
      return InRetrace(now) ? 0x09 : 0x00;
    default: return 0xFF;
  }
}

void Vga::SetMode(int mode) {
  if (mode != 0x13 && mode != 3) return;
  mode_ = mode;
  std::memset(video_memory, 0, sizeof video_memory);
  DefaultPalette(dac_);
  write_index_ = read_index_ = write_phase_ = read_phase_ = 0;
  pel_mask_ = 0xFF;
}

// The frame in lowest terms (112787004 / 6625 cycles): its sums stay in 64 bits for the
// first 74 years of machine time, and only beyond that take the 128-bit path.
namespace {
constexpr uint64_t kFrameGcd = std::gcd(Vga::kFrameNum, Vga::kFrameDen);
constexpr uint64_t kNum = Vga::kFrameNum / kFrameGcd;
constexpr uint64_t kDen = Vga::kFrameDen / kFrameGcd;
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
}  // namespace

Cycles Vga::FrameStart(uint64_t frame) {
  if (frame <= (kMax - kDen) / kNum) return (frame * kNum + kDen - 1) / kDen;
  return static_cast<Cycles>((static_cast<unsigned __int128>(frame) * kNum + kDen - 1) / kDen);
}

uint64_t Vga::FrameAt(Cycles t) {
  // Retraces begun by t: the number of frames k >= 1 with FrameStart(k) <= t.
  if (t <= kMax / kDen) return t * kDen / kNum;
  return static_cast<uint64_t>(static_cast<unsigned __int128>(t) * kDen / kNum);
}

bool Vga::InRetrace(Cycles t) {
  uint64_t k = FrameAt(t);
  return k > 0 && t < FrameStart(k) + kRetraceCycles;
}

Cycles Vga::NextEdge(Cycles t) {
  uint64_t k = FrameAt(t);
  if (k > 0 && t < FrameStart(k) + kRetraceCycles) return FrameStart(k) + kRetraceCycles;
  return FrameStart(k + 1);
}

Cycles Vga::RetraceFrom(Cycles t) {
  uint64_t k = FrameAt(t);
  return k > 0 && FrameStart(k) == t ? t : FrameStart(k + 1);
}

Palette Vga::Colours(const std::array<uint8_t, kColours * 3>& dac, uint8_t pel_mask) {
  Palette colours;
  for (int i = 0; i < kColours; ++i) {
    const int e = (i & pel_mask) * 3;
    colours[i] = To8Bit(dac[e], dac[e + 1], dac[e + 2]);
  }
  return colours;
}

void Vga::Picture(uint8_t* rgb_out) const {
  const Palette colours = Colours(dac_, pel_mask_);
  const auto* src = reinterpret_cast<const uint8_t*>(video_memory);
  for (int p = 0; p < kScreenBytes; ++p) {
    const Rgb8& c = colours[src[p]];
    rgb_out[p * 3] = c.r;
    rgb_out[p * 3 + 1] = c.g;
    rgb_out[p * 3 + 2] = c.b;
  }
}

}  // namespace pc
