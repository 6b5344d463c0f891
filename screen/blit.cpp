// The sprite blits: a bounded rectangle, clipped row by row only where it leaves the buffer.
// Depends on: blit.h, screen/screen.h. Owns: EraseColor.
#include "screen/blit.h"

#include <cstdint>

#include "screen/screen.h"

unsigned char EraseColor = 0;

namespace {

// Where a picture lands: its first byte, and whether all of it lies inside the buffer.
struct Placement {
  int64_t first;   // offset of the top-left pixel in the buffer
  bool inside;     // the whole rectangle lies inside the buffer
};

Placement Place(int x, int y, const SpriteListStruct& s, const char* where) {
  int64_t first = static_cast<int64_t>(kRowBytes) * y + (static_cast<int64_t>(x) - 1);
  int64_t last = first + static_cast<int64_t>(kRowBytes) * (s.height - 1) + s.width - 1;
  return {first, first >= 0 && last < BufferBytes(where)};
}

// Copies the sprite's opaque pixels or, with kPaint, paints col at them. The rectangle
// is bounded once; only a picture that leaves the buffer is clipped row by row.
template <bool kPaint>
void Blit(int x, int y, SpriteList sprite, unsigned char col, char* where) {
  if (!sprite || !sprite->data || sprite->width == 0 || sprite->height == 0) return;
  const SpriteListStruct& s = *sprite;
  Placement p = Place(x, y, s, where);
  auto* dst = reinterpret_cast<unsigned char*>(where);
  const unsigned char* src = s.data;
  if (p.inside) {
    unsigned char* row = dst + p.first;
    for (uint32_t j = 0; j < s.height; ++j, row += kRowBytes, src += s.width) {
      // A transparent pixel keeps what is there: written back unchanged, without a branch.
      for (uint32_t k = 0; k < s.width; ++k) row[k] = src[k] ? (kPaint ? col : src[k]) : row[k];
    }
    return;
  }
  // Part of the picture falls outside the buffer: each row keeps to the buffer's bytes.
  const int64_t limit = BufferBytes(where);
  for (uint32_t j = 0; j < s.height; ++j, src += s.width) {
    int64_t row = p.first + static_cast<int64_t>(kRowBytes) * j;
    int64_t from = row < 0 ? -row : 0;
    int64_t to = row + s.width > limit ? limit - row : s.width;
    for (int64_t k = from; k < to; ++k) {
      if (src[k]) dst[row + k] = kPaint ? col : src[k];
    }
  }
}

}  // namespace

void DrawSprite(int x, int y, SpriteList sprite, char* where) { Blit<false>(x, y, sprite, 0, where); }

void PaintMask(int x, int y, SpriteList sprite, char* where) { Blit<true>(x, y, sprite, EraseColor, where); }

void EraseSprite(int x, int y, SpriteList sprite, char col, char* where) {
  const unsigned char saved = EraseColor;
  EraseColor = static_cast<unsigned char>(col);
  PaintMask(x, y, sprite, where);
  EraseColor = saved;
}

