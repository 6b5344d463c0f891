// The screen and the off-screen frame: buffers, row table, pixels, lines, the frame copy.
// Depends on: screen.h. Owns: Vaddr2, SourceAddr, DestAddr.
#include "screen/screen.h"

#include <algorithm>
#include <cstring>

char* Vaddr2 = nullptr;
char* SourceAddr = nullptr;
char* DestAddr = nullptr;

boolean InitMode13h() {
  SetVideoMode(0x13);
  return True;
}

void SetVideoAddr(char* source, char* dest) {
  SourceAddr = source;
  DestAddr = dest;
}

void CopyFrame() {
  // 16000 32-bit moves; memcpy compiles to the same wide moves without aliasing trouble.
  std::memcpy(DestAddr, SourceAddr, kFrameBytes);
}

void PutPixel(int x, int y, unsigned char c, char* where) {
  // The offset is computed, not looked up, so rows below 199 (Vaddr2's spare rows) work.
  long offset = static_cast<long>(kRowBytes) * y + x;
  if (offset < 0 || offset >= BufferBytes(where)) return;
  where[offset] = static_cast<char>(c);
}

void Line(int x1, int y1, int x2, int y2, char c, char* where) {
  auto plot = [&](int x, int y) {
    if (x >= 0 && x < kRowBytes && y >= 0 && y < kScreenRows) where[kRowBytes * y + x] = c;
  };
  // The frame's four sides are level or upright: their pixels are the run between the ends,
  // the same the stepping below sets, clipped to the screen at once.
  if (y1 == y2) {
    if (y1 < 0 || y1 >= kScreenRows) return;
    const int from = std::max(std::min(x1, x2), 0), to = std::min(std::max(x1, x2), kRowBytes - 1);
    if (from <= to) std::memset(where + kRowBytes * y1 + from, c, static_cast<size_t>(to - from + 1));
    return;
  }
  if (x1 == x2) {
    if (x1 < 0 || x1 >= kRowBytes) return;
    const int from = std::max(std::min(y1, y2), 0), to = std::min(std::max(y1, y2), kScreenRows - 1);
    for (int y = from; y <= to; ++y) where[kRowBytes * y + x1] = c;
    return;
  }
  int x = x1, y = y1;
  const int udx = x2 > x1 ? x2 - x1 : x1 - x2;
  const int udy = y2 > y1 ? y2 - y1 : y1 - y2;
  const int xadd = x1 > x2 ? -1 : 1;
  const int yadd = y1 > y2 ? -1 : 1;
  int d = 0;
  plot(x, y);
  if (udx > udy) {
    for (int i = 0; i < udx; ++i) {
      d += udy;
      if (d >= udx) {
        y += yadd;
        d -= udx;
      }
      x += xadd;
      plot(x, y);
    }
  } else {
    for (int i = 0; i < udy; ++i) {
      d += udx;
      if (d >= udy) {
        x += xadd;
        d -= udy;
      }
      y += yadd;
      plot(x, y);
    }
  }
}
