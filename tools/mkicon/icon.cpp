// The icon's drawing from the sprites, its scaling and its BMP bytes.
// Depends on: icon.h. Owns: no globals.
#include "tools/mkicon/icon.h"

#include <string>

namespace mkicon {

namespace {

constexpr int kPlayfield = 70;  // the field's colour
constexpr int kFrame = 64;      // the frame round the field
constexpr int kCorner = 3;      // the rounded corners' radius, in base pixels

struct Placed {
  const char* name;
  int x, y;
};

// Where each sprite lands on the 32 x 32 field: a paddle each side, a ball before each,
// the black hole in the middle.
constexpr std::array<Placed, 5> kPlaced = {{
    {"BLUE PADDLE", 3, 6},
    {"GREEN PADDLE", 24, 6},
    {"THE BLACK HOLE", 12, 12},
    {"THE BALL", 9, 19},
    {"THE OTHER BALL", 19, 9},
}};

Rgba Colour(const mkdata::Palette& palette, int index) {
  auto to8 = [](int c) { return static_cast<uint8_t>((c * 255 + 31) / 63); };
  return Rgba{to8(palette[index * 3]), to8(palette[index * 3 + 1]), to8(palette[index * 3 + 2]), 255};
}

// True for the corner pixels cut away to round the field.
bool OutsideCorner(int x, int y) {
  int cx = x < kCorner ? kCorner - x : (x >= kBaseSize - kCorner ? x - (kBaseSize - kCorner - 1) : 0);
  int cy = y < kCorner ? kCorner - y : (y >= kBaseSize - kCorner ? y - (kBaseSize - kCorner - 1) : 0);
  return cx * cx + cy * cy > kCorner * kCorner;
}

}  // namespace

Image ComposeIcon(const std::vector<mkdata::SpriteRecord>& sprites, const mkdata::Palette& palette,
                  mkdata::Diags& diags) {
  Image img;
  img.size = kBaseSize;
  img.pixels.assign(kBaseSize * kBaseSize, Rgba{});
  for (int y = 0; y < kBaseSize; ++y) {
    for (int x = 0; x < kBaseSize; ++x) {
      if (OutsideCorner(x, y)) continue;
      bool edge = x == 0 || y == 0 || x == kBaseSize - 1 || y == kBaseSize - 1 || OutsideCorner(x - 1, y) ||
                  OutsideCorner(x + 1, y) || OutsideCorner(x, y - 1) || OutsideCorner(x, y + 1);
      img.pixels[y * kBaseSize + x] = Colour(palette, edge ? kFrame : kPlayfield);
    }
  }
  for (const Placed& p : kPlaced) {
    const mkdata::SpriteRecord* found = nullptr;
    for (const mkdata::SpriteRecord& s : sprites)
      if (s.name == p.name) found = &s;
    if (!found || p.x + found->width > kBaseSize - 1 || p.y + found->height > kBaseSize - 1) {
      diags.push_back({"sprites.txt", found ? found->line : 0,
                       mkdata::Quote(p.name) + (found ? " does not fit the icon" : " is missing: the icon needs it")});
      return Image{};
    }
    for (int y = 0; y < found->height; ++y)
      for (int x = 0; x < found->width; ++x)
        if (uint8_t c = found->pixels[y * found->width + x]) img.pixels[(p.y + y) * kBaseSize + p.x + x] = Colour(palette, c);
  }
  return img;
}

Image ScaleIcon(const Image& base, int size) {
  Image out;
  out.size = size;
  out.pixels.resize(static_cast<size_t>(size) * size);
  if (size % base.size == 0) {
    const int f = size / base.size;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) out.pixels[y * size + x] = base.pixels[(y / f) * base.size + x / f];
    return out;
  }
  // Repeat each base pixel `size` times each way; then each output pixel averages a square of
  // base.size x base.size of those, so every base pixel counts by the area it covers.
  const int n = base.size;
  for (int oy = 0; oy < size; ++oy) {
    for (int ox = 0; ox < size; ++ox) {
      uint64_t r = 0, g = 0, b = 0, a = 0;
      for (int by = oy * n / size; by * size < (oy + 1) * n; ++by) {
        int hy = std::min((by + 1) * size, (oy + 1) * n) - std::max(by * size, oy * n);
        for (int bx = ox * n / size; bx * size < (ox + 1) * n; ++bx) {
          int hx = std::min((bx + 1) * size, (ox + 1) * n) - std::max(bx * size, ox * n);
          const Rgba& p = base.pixels[by * n + bx];
          uint64_t w = static_cast<uint64_t>(hx) * hy * p.a;
          r += w * p.r;
          g += w * p.g;
          b += w * p.b;
          a += w;
        }
      }
      Rgba& q = out.pixels[oy * size + ox];
      const uint64_t area = static_cast<uint64_t>(n) * n * 255;
      if (a) {
        q.r = static_cast<uint8_t>((r + a / 2) / a);
        q.g = static_cast<uint8_t>((g + a / 2) / a);
        q.b = static_cast<uint8_t>((b + a / 2) / a);
      }
      q.a = static_cast<uint8_t>((a * 255 + area / 2) / area);
    }
  }
  return out;
}

std::vector<uint8_t> EncodeBmp(const Image& image) {
  constexpr uint32_t kHeaderBytes = 14 + 40;  // file header and BITMAPINFOHEADER
  const uint32_t pixel_bytes = static_cast<uint32_t>(image.size) * image.size * 4;
  std::vector<uint8_t> out;
  auto u16 = [&](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  out.push_back('B');
  out.push_back('M');
  u32(kHeaderBytes + pixel_bytes);
  u32(0);
  u32(kHeaderBytes);
  u32(40);
  u32(static_cast<uint32_t>(image.size));
  u32(static_cast<uint32_t>(image.size));  // positive: rows bottom up
  u16(1);
  u16(32);
  u32(0);  // BI_RGB: SDL takes the fourth byte as alpha
  u32(pixel_bytes);
  u32(2835);  // 72 dots an inch
  u32(2835);
  u32(0);
  u32(0);
  for (int y = image.size - 1; y >= 0; --y) {
    for (int x = 0; x < image.size; ++x) {
      const Rgba& p = image.pixels[y * image.size + x];
      out.insert(out.end(), {p.b, p.g, p.r, p.a});
    }
  }
  return out;
}

}  // namespace mkicon
