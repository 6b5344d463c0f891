// The picture's place in a drawable and the CPU scaler's taps, expansion and rendering.
// Depends on: sharp_scaler.h. Owns: no globals.
#include "platform/sharp_scaler.h"

#include <cstring>

namespace pc {

PictureRect FitPicture(int out_w, int out_h, bool aspect) {
  // 64 bits wherever sizes multiply: long is 32 bits in the page's wasm32.
  const int64_t aw = kScreenWidth, ah = aspect ? 240 : kScreenHeight;
  int64_t w = out_w, h = (out_w * ah + aw / 2) / aw;
  if (h > out_h) {
    h = out_h;
    w = (out_h * aw + ah / 2) / ah;
  }
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  PictureRect r;
  r.w = static_cast<int>(w);
  r.h = static_cast<int>(h);
  r.x = (out_w - r.w) / 2;
  r.y = (out_h - r.h) / 2;
  return r;
}

void SharpScaler::Configure(int dst_w, int dst_h) {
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

void SharpScaler::OutputRows(int r0, int r1, int* y0, int* y1) const {
  *y0 = dst_h_;
  *y1 = 0;
  for (int r = r0; r < r1; ++r) {
    if (first_[r] < *y0) *y0 = first_[r];
    if (end_[r] > *y1) *y1 = end_[r];
  }
  if (*y1 < *y0) *y1 = *y0;
}

void SharpScaler::Expand(const uint8_t* picture, const uint32_t* lut, int r0, int r1) {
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

void SharpScaler::Render(int y0, int y1, uint32_t* dst, size_t pitch_pixels) const {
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

// For each of out output pixels, the picture pixels (of n) that a linear sample of the
// n x factor nearest-neighbour upscale sees at its centre.
void SharpScaler::Taps(int n, int factor, int out, std::vector<Tap>* taps) {
  taps->assign(static_cast<size_t>(out), Tap{0, 0});
  // 64 bits: (2i + 1) x n x factor x 256 passes 2^31 from about 1900 pixels, and long is 32
  // bits in the page's wasm32.
  const int64_t inter = static_cast<int64_t>(n) * factor;
  for (int i = 0; i < out; ++i) {
    // Centre of output pixel i in upscaled pixels, in 1/256ths, less half a pixel.
    int64_t u = ((2 * static_cast<int64_t>(i) + 1) * inter * 256 / out - 256) / 2;
    if (u < 0) u = 0;
    int64_t i0 = u >> 8, f = u & 255;
    if (i0 >= inter - 1) {
      i0 = inter - 1;
      f = 0;
    }
    int64_t s0 = i0 / factor, s1 = (i0 + 1) / factor;
    Tap t{static_cast<uint16_t>(s0), 0};
    if (s1 != s0 && f) t.w = static_cast<uint16_t>(f);
    (*taps)[static_cast<size_t>(i)] = t;
  }
}

// Picture row r shows in output row y.
void SharpScaler::Note(int r, int y) {
  if (r >= kScreenHeight) return;
  if (y < first_[r]) first_[r] = y;
  if (y + 1 > end_[r]) end_[r] = y + 1;
}

}  // namespace pc
