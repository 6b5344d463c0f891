// The picture of mode 13h fitted to a front end's drawable with sharp pixels: where it goes
// (as large as fits, centred, at 4:3 or with square pixels), and the CPU scaler that gives
// what an integer nearest-neighbour upscale followed by a linear fit would show, redoing only
// the rows that changed. The SDL window (on its software renderer) and the page's canvas
// scale with it.
// Depends on: platform/vga.h (sizes). Owns: no globals.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vga.h"

namespace pc {

struct PictureRect {
  int x = 0, y = 0, w = 0, h = 0;
};

PictureRect FitPicture(int out_w, int out_h, bool aspect);
//   where the 320 x 200 picture goes in an out_w x out_h drawable: as large as fits, centred;
//   at 4:3 (pixels 1.2 times as tall as wide) with aspect, else at 320:200

// The smallest whole factor by which n pixels cover at least out pixels (at least 1).
inline int UpscaleFactor(int n, int out) { return out <= n ? 1 : (out + n - 1) / n; }

// a and b mixed, w / 256 of b, in each of the four bytes of a 32-bit pixel.
inline uint32_t MixPixel(uint32_t a, uint32_t b, uint32_t w) {
  uint32_t ia = 256 - w;
  uint32_t rb = (((a & 0x00FF00FFu) * ia + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
  uint32_t ag = (((a >> 8) & 0x00FF00FFu) * ia + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
  return rb | ag;
}

// The picture scaled as the GPU path does it, on the CPU: what a linear fit of the picture
// upscaled by whole factors with nearest-neighbour would show, computed directly. Each output
// pixel mixes at most two neighbouring picture pixels in each direction, with weights that
// depend only on its column and row, so rows are expanded once and output rows are copies
// or mixes of two of them.
class SharpScaler {
 public:
  void Configure(int dst_w, int dst_h);
  //   sets the output size (w x h pixels); every row must then be expanded again
  int dst_w() const { return dst_w_; }
  //   output width
  int dst_h() const { return dst_h_; }
  //   output height
  int factor_x() const { return fx_; }
  //   the whole upscale factor across
  int factor_y() const { return fy_; }
  //   the whole upscale factor down
  void OutputRows(int r0, int r1, int* y0, int* y1) const;
  //   the output rows [y0, y1) that show something of picture rows [r0, r1)
  void Expand(const uint8_t* picture, const uint32_t* lut, int r0, int r1);
  //   takes picture rows [r0, r1) (palette indices) through lut into the expanded rows
  void Render(int y0, int y1, uint32_t* dst, size_t pitch_pixels) const;
  //   writes output rows [y0, y1) from the expanded rows; row y0 lands at dst

 private:
  struct Tap {
    uint16_t src;  // the picture pixel
    uint16_t w;    // weight of the next picture pixel, 0..255 of 256
  };

  static void Taps(int n, int factor, int out, std::vector<Tap>* taps);
  void Note(int r, int y);

  int dst_w_ = 0, dst_h_ = 0, fx_ = 1, fy_ = 1;
  bool exact_cols_ = true;
  std::vector<Tap> cols_, rows_;
  std::vector<uint32_t> expanded_;          // kScreenHeight rows of dst_w_ pixels
  std::array<int, kScreenHeight> first_{};  // per picture row: first output row showing it
  std::array<int, kScreenHeight> end_{};    // and one past the last
};

}  // namespace pc
