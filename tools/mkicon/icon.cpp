// The icon's drawing from the sprites, its scaling and its BMP bytes.
// Depends on: icon.h. Owns: no globals.
#include "tools/mkicon/icon.h"

#include <algorithm>
#include <cstdio>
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

std::string EncodeHeader(const Image& image) {
  std::string out =
      "// The window's icon, made by the build (tools/mkicon) from assets/sprites.txt and\n"
      "// assets/palette.txt: do not edit.\n"
      "#pragma once\n\n#include <cstdint>\n\n"
      "constexpr int kWindowIconSize = " + std::to_string(image.size) + ";  // width and height\n"
      "constexpr uint32_t kWindowIconPixels[kWindowIconSize * kWindowIconSize] = {  // 0xAARRGGBB, row by row\n";
  char buf[16];
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const Rgba& p = image.pixels[i];
    std::snprintf(buf, sizeof buf, "0x%02X%02X%02X%02Xu,", p.a, p.r, p.g, p.b);
    out += (i % 8 == 0 ? "    " : " ") + std::string(buf) + (i % 8 == 7 ? "\n" : "");
  }
  if (image.pixels.size() % 8) out += "\n";
  return out + "};\n";
}

}  // namespace mkicon
