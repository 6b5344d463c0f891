// The screen and the off-screen frame: buffers, row table, pixels, lines, the frame copy.
// Depends on: screen.h. Owns: Vaddr2, SourceAddr, DestAddr.
#include "screen/screen.h"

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

int BufferBytes(const char* where) {
  if (where == Vaddr2 && Vaddr2) return kVaddr2Bytes;
  if (where == SegA000) return static_cast<int>(kVideoWindowSize);
  return kFrameBytes;
}

void PutPixel(int x, int y, unsigned char c, char* where) {
  // The offset is computed, not looked up, so rows below 199 (Vaddr2's spare rows) work.
  long offset = static_cast<long>(kRowBytes) * y + x;
  if (offset < 0 || offset >= BufferBytes(where)) return;
  where[offset] = static_cast<char>(c);
}

void Line(int x1, int y1, int x2, int y2, char c, char* where) {
  static int udx, udy, x, y, xadd, yadd, i, d;
  auto plot = [&]() {
    if (x >= 0 && x < kRowBytes && y >= 0 && y < kScreenRows) where[kRowBytes * y + x] = c;
  };
  x = x1;
  y = y1;
  udx = x2 > x1 ? x2 - x1 : x1 - x2;
  udy = y2 > y1 ? y2 - y1 : y1 - y2;
  xadd = x1 > x2 ? -1 : (x2 > x1 ? 1 : 0);
  yadd = y1 > y2 ? -1 : (y2 > y1 ? 1 : 0);
  d = 0;
  plot();
  if (udx > udy) {
    for (i = 0; i < udx; ++i) {
      d += udy;
      if (d >= udx) {
        y += yadd;
        d -= udx;
      }
      x += xadd;
      plot();
    }
  } else {
    for (i = 0; i < udy; ++i) {
      d += udx;
      if (d >= udy) {
        x += xadd;
        d -= udy;
      }
      y += yadd;
      plot();
    }
  }
}
