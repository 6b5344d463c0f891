// scaler_digest: the sharp scaler's output at the canvas sizes the page meets, one line a
// size ("<w>x<h> <digest>"), built both natively and for the page (wasm32, run under node),
// so that a test can see both builds scale alike, bit for bit. The picture gives every pixel
// of a row a colour of its own, so a wrong tap shows in the digest.
// Depends on: platform/sharp_scaler.h. Owns: no globals.
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/sharp_scaler.h"

namespace {

struct Size {
  int w, h;
};

// 1x to 16x of 320 x 200, and the 4:3 and wide canvases of large screens.
std::vector<Size> Sizes() {
  std::vector<Size> s;
  for (int k = 1; k <= 16; ++k) s.push_back({320 * k, 200 * k});
  for (Size x : {Size{3840, 2880}, Size{3840, 2160}, Size{2560, 1920}, Size{1920, 1440}, Size{2133, 1600},
                 Size{5461, 4096}, Size{8192, 6144}, Size{1170, 878}})
    s.push_back(x);
  return s;
}

// FNV-1a over the pixels' bytes.
uint64_t Digest(const std::vector<uint32_t>& pixels) {
  uint64_t h = 14695981039346656037ull;
  for (uint32_t p : pixels) {
    for (int b = 0; b < 4; ++b) {
      h ^= (p >> (8 * b)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  return h;
}

}  // namespace

int main() {
  std::array<uint8_t, pc::kScreenBytes> picture;
  for (int y = 0; y < pc::kScreenHeight; ++y)
    for (int x = 0; x < pc::kScreenWidth; ++x) picture[y * pc::kScreenWidth + x] = static_cast<uint8_t>(x * 3 + y * 7);
  std::array<uint32_t, 256> lut;
  for (uint32_t i = 0; i < 256; ++i) lut[i] = 0xFF000000u | (i * 0x9E3779B1u & 0x00FFFFFFu);
  for (const Size& s : Sizes()) {
    pc::SharpScaler scaler;
    scaler.Configure(s.w, s.h);
    scaler.Expand(picture.data(), lut.data(), 0, pc::kScreenHeight);
    std::vector<uint32_t> out(static_cast<size_t>(s.w) * static_cast<size_t>(s.h));
    scaler.Render(0, s.h, out.data(), static_cast<size_t>(s.w));
    std::printf("%dx%d %016llx\n", s.w, s.h, static_cast<unsigned long long>(Digest(out)));
  }
  return 0;
}
