// The palette: colour registers through the VGA's DAC ports, the palette file, the fades.
// Depends on: screen.h, platform/dos.h. Owns: VumoPal.
#include <cstdio>

#include "screen/screen.h"

char VumoPal[256][3];

namespace {
constexpr uint16_t kDacReadIndex = 0x3C7;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kInputStatus = 0x3DA;
constexpr uint8_t kRetraceBit = 0x08;
constexpr int kFadeSteps = 64;  // every component reaches its target within 64 unit steps

// One unit toward the target; compared as unsigned bytes, as the registers hold them.
unsigned char Toward(unsigned char v, unsigned char target) {
  if (v < target) return static_cast<unsigned char>(v + 1);
  if (v > target) return static_cast<unsigned char>(v - 1);
  return v;
}
}  // namespace

void SetPal(char id, char r, char g, char b) {
  outp(kDacWriteIndex, static_cast<uint8_t>(id));
  outp(kDacData, static_cast<uint8_t>(r));
  outp(kDacData, static_cast<uint8_t>(g));
  outp(kDacData, static_cast<uint8_t>(b));
}

void GetPal(char id, char* r, char* g, char* b) {
  outp(kDacReadIndex, static_cast<uint8_t>(id));
  *r = static_cast<char>(inp(kDacData));
  *g = static_cast<char>(inp(kDacData));
  *b = static_cast<char>(inp(kDacData));
}

void GetAllPal(char* pal) {
  for (int i = 0; i < 256; ++i) GetPal(static_cast<char>(i), &pal[3 * i], &pal[3 * i + 1], &pal[3 * i + 2]);
}

char LoadPal(const char* PalFileName) {
  std::FILE* f = OpenGameFile(PalFileName);
  if (!f) return 1;
  unsigned char rgb[3];
  bool cut = false;
  for (int i = 0; i < 256; ++i) {
    size_t got = std::fread(rgb, 1, 3, f);
    if (got < 3 && std::ferror(f)) {
      std::fclose(f);
      return 2;
    }
    // A file that ends early is not a read error: the entries it does not reach go black,
    // and the result says it was cut.
    if (got < 3) cut = true;
    for (size_t k = got; k < 3; ++k) rgb[k] = 0;
    SetPal(static_cast<char>(i), static_cast<char>(rgb[0]), static_cast<char>(rgb[1]),
           static_cast<char>(rgb[2]));
  }
  std::fclose(f);
  return cut ? 3 : 0;
}

void FadeColor(char id, char r, char g, char b) {
  char cr, cg, cb;
  GetPal(id, &cr, &cg, &cb);
  SetPal(id, static_cast<char>(Toward(static_cast<unsigned char>(cr), static_cast<unsigned char>(r))),
         static_cast<char>(Toward(static_cast<unsigned char>(cg), static_cast<unsigned char>(g))),
         static_cast<char>(Toward(static_cast<unsigned char>(cb), static_cast<unsigned char>(b))));
}

void FadeCycle(char r, char g, char b) {
  for (int i = 0; i < 256; ++i) FadeColor(static_cast<char>(i), r, g, b);
}

void WaitRetrace() {
  while (inp(kInputStatus) & kRetraceBit) Halt();
  while (!(inp(kInputStatus) & kRetraceBit)) Halt();
}

void FadeTo(char r, char g, char b, char speed) {
  for (int step = 0; step < kFadeSteps; ++step) {
    for (int w = 0; w < static_cast<unsigned char>(speed); ++w) WaitRetrace();
    FadeCycle(r, g, b);
  }
}

void FadeBack(char (*Pal)[3], char speed) {
  for (int step = 0; step < kFadeSteps; ++step) {
    for (int w = 0; w < static_cast<unsigned char>(speed); ++w) WaitRetrace();
    for (int i = 0; i < 255; ++i) FadeColor(static_cast<char>(i), Pal[i][0], Pal[i][1], Pal[i][2]);
  }
}
