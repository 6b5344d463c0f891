// The picture scaled with sharp, even pixels on the CPU, for the page's canvas.
// TEMPORARY COPY of UpscaleFactor, MixPixel and SharpScaler from platform/sdl/sdl_video.h,
// word for word but in their own namespace, until they move out of platform/sdl into
// platform/ (platform/sharp_scaler.h) for both front ends; tests/browser/browser_copies_test.cpp
// checks that the copy and the original scale alike.
// Depends on: platform/vga.h (sizes). Owns: no globals.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/vga.h"

namespace pc::sdl_copy {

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
  void Configure(int dst_w, int dst_h) {
    dst_w_ = dst_w;
    dst_h_ = dst_h;
    fx_ = UpscaleFactor(kScreenWidth, dst_w);
    fy_ = UpscaleFactor(kScreenHeight, dst_h);
    Taps(kScreenWidth, fx_, dst_w, &cols_);
    Taps(kScreenHeight, fy_, dst_h, &rows_);
    exact_cols_ = true;
    for (const Tap& t : cols_) exact_cols_ = exact_cols_ && t.w == 0;
    expanded_.assign(static_cast<size_t>(kScreenHeight) * dst_w, 0);
    first_.fill(dst_h);
    end_.fill(0);
    for (int y = 0; y < dst_h; ++y) {
      const Tap& t = rows_[y];
      Note(t.src, y);
      if (t.w) Note(t.src + 1, y);
    }
  }
  //   sets the output size (w x h pixels); every row must then be expanded again
  int dst_w() const { return dst_w_; }
  //   output width
  int dst_h() const { return dst_h_; }
  //   output height
  int factor_x() const { return fx_; }
  //   the whole upscale factor across
  int factor_y() const { return fy_; }
  //   the whole upscale factor down
  void OutputRows(int r0, int r1, int* y0, int* y1) const {
    *y0 = dst_h_;
    *y1 = 0;
    for (int r = r0; r < r1; ++r) {
      if (first_[r] < *y0) *y0 = first_[r];
      if (end_[r] > *y1) *y1 = end_[r];
    }
    if (*y1 < *y0) *y1 = *y0;
  }
  //   the output rows [y0, y1) that show something of picture rows [r0, r1)
  void Expand(const uint8_t* picture, const uint32_t* lut, int r0, int r1) {
    std::array<uint32_t, kScreenWidth + 1> c;
    for (int r = r0; r < r1; ++r) {
      const uint8_t* src = picture + r * kScreenWidth;
      for (int x = 0; x < kScreenWidth; ++x) c[x] = lut[src[x]];
      c[kScreenWidth] = c[kScreenWidth - 1];
      uint32_t* out = &expanded_[static_cast<size_t>(r) * dst_w_];
      if (exact_cols_) {
        for (int x = 0; x < dst_w_; ++x) out[x] = c[cols_[x].src];
      } else {
        for (int x = 0; x < dst_w_; ++x) {
          const Tap& t = cols_[x];
          out[x] = t.w ? MixPixel(c[t.src], c[t.src + 1], t.w) : c[t.src];
        }
      }
    }
  }
  //   takes picture rows [r0, r1) (palette indices) through lut into the expanded rows
  void Render(int y0, int y1, uint32_t* dst, size_t pitch_pixels) const {
    for (int y = y0; y < y1; ++y, dst += pitch_pixels) {
      const Tap& t = rows_[y];
      const uint32_t* a = &expanded_[static_cast<size_t>(t.src) * dst_w_];
      if (t.w == 0) {
        std::memcpy(dst, a, sizeof(uint32_t) * dst_w_);
      } else {
        const uint32_t* b = a + dst_w_;
        for (int x = 0; x < dst_w_; ++x) dst[x] = MixPixel(a[x], b[x], t.w);
      }
    }
  }
  //   writes output rows [y0, y1) from the expanded rows; row y0 lands at dst

 private:
  struct Tap {
    uint16_t src;  // the picture pixel
    uint16_t w;    // weight of the next picture pixel, 0..255 of 256
  };

  // For each of out output pixels, the picture pixels (of n) that a linear sample of the
  // n x factor nearest-neighbour upscale sees at its centre.
  static void Taps(int n, int factor, int out, std::vector<Tap>* taps) {
    taps->assign(static_cast<size_t>(out), Tap{0, 0});
    const long inter = static_cast<long>(n) * factor;
    for (int i = 0; i < out; ++i) {
      // Centre of output pixel i in upscaled pixels, in 1/256ths, less half a pixel.
      long u = ((2L * i + 1) * inter * 256 / out - 256) / 2;
      if (u < 0) u = 0;
      long i0 = u >> 8, f = u & 255;
      if (i0 >= inter - 1) {
        i0 = inter - 1;
        f = 0;
      }
      long s0 = i0 / factor, s1 = (i0 + 1) / factor;
      Tap t{static_cast<uint16_t>(s0), 0};
      if (s1 != s0 && f) t.w = static_cast<uint16_t>(f);
      (*taps)[static_cast<size_t>(i)] = t;
    }
  }
  void Note(int r, int y) {
    if (r >= kScreenHeight) return;
    if (y < first_[r]) first_[r] = y;
    if (y + 1 > end_[r]) end_[r] = y + 1;
  }

  int dst_w_ = 0, dst_h_ = 0, fx_ = 1, fy_ = 1;
  bool exact_cols_ = true;
  std::vector<Tap> cols_, rows_;
  std::vector<uint32_t> expanded_;          // kScreenHeight rows of dst_w_ pixels
  std::array<int, kScreenHeight> first_{};  // per picture row: first output row showing it
  std::array<int, kScreenHeight> end_{};    // and one past the last
};

}  // namespace pc::sdl_copy
