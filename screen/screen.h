// The screen and the off-screen frame: the VGA display memory, the 84000-byte virtual
// screen the game composes its frames in, pixels and lines, the frame copy, the palette
// through the colour registers, the palette file and the fades.
// Depends on: base/types.h, base/layout.h, platform/dos.h (SegA000). Owns: Vaddr2, SourceAddr, DestAddr, VumoPal.
#pragma once

#include <cstdint>

#include "base/layout.h"
#include "base/types.h"
#include "platform/dos.h"

constexpr int kScreenRows = kScreenHeight;               // rows of the picture
constexpr int kRowBytes = kScreenWidth;                  // bytes of one row in every buffer
constexpr int kFrameBytes = kScreenWidth * kScreenHeight;  // the picture: 64000 bytes
constexpr int kVaddr2Bytes = 84000;                      // the virtual screen, with 62.5 spare rows

extern char* Vaddr2;          // the virtual screen, allocated once at start-up
extern char* SourceAddr;      // the frame copy: from here...
extern char* DestAddr;        // ...to here
extern char VumoPal[256][3];  // a snapshot of the whole palette

boolean InitMode13h();
//   sets mode 13h; always True
void SetVideoAddr(char* source, char* dest);
//   the frame copy's source and destination
void CopyFrame();
//   copies the 64000 bytes of the picture from SourceAddr to DestAddr, as 16000 32-bit words
void PutPixel(int x, int y, unsigned char c, char* where);
//   byte 320 y + x of where becomes c (any row; nothing outside the buffer is written)
void Line(int x1, int y1, int x2, int y2, char c, char* where);
//   a line between both ends, each pixel clipped to the 320 x 200 picture
void SetPal(char id, char r, char g, char b);
//   colour register id becomes (r, g, b)
void GetPal(char id, char* r, char* g, char* b);
//   reads colour register id
void GetAllPal(char* pal);
//   the 256 registers into pal (768 bytes)
char LoadPal(const char* PalFileName);
//   the palette file into the registers: 0 loaded, 1 not opened, 2 read error, 3 cut short
//   (the entries it does not reach go black)
void FadeCycle(char r, char g, char b);
//   one fade step of all 256 registers toward (r, g, b)
void FadeColor(char id, char r, char g, char b);
//   one fade step of register id toward (r, g, b)
void FadeTo(char r, char g, char b, char speed);
//   64 steps to one colour, each after speed retraces
void FadeBack(char (*Pal)[3], char speed);
//   64 steps of registers 0..254 back to a snapshot, each after speed retraces
void WaitRetrace();
//   waits for the start of the next vertical retrace
inline int BufferBytes(const char* where) {
  if (where == Vaddr2 && Vaddr2) return kVaddr2Bytes;
  if (where == SegA000) return static_cast<int>(kVideoWindowSize);
  return kFrameBytes;
}
//   the bytes a drawing may touch from where: 84000 for Vaddr2, 65536 for SegA000,
//   64000 for any other buffer (every buffer holds a whole picture)
