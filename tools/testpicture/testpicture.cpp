// A test picture of the machine, for trying a front end without the game: colour bars
// through the DAC, a bar moving at the game's frame rate, a Sound Blaster chirp and a
// speaker beep on keys; Esc ends it.
// Depends on: platform/dos.h, main/machine_setup.h (the front end the environment
// chooses). Owns: the test picture's counters.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "main/machine_setup.h"
#include "platform/dos.h"

namespace {

constexpr uint16_t kTimerDivisor = 238;        // 1193181 / 238 = 5013.37 ticks a second
constexpr int kTicksPerFrame = 100;            // one frame, about 19.95 ms
constexpr int kChirpSamples = 2000;            // about 0.4 s at the tick rate
constexpr int kSbBase = 0x220;

volatile uint32_t g_ticks = 0;                 // timer ticks since start
volatile uint32_t g_frame_ticks = 0;           // ticks since the last frame
uint32_t g_bios_cycles = 0;                    // input cycles since the system's handler last ran
InterruptHandler g_old_timer = nullptr;
bool g_sb = false;                             // a card answered
uint8_t g_chirp[kChirpSamples];
volatile int g_chirp_pos = kChirpSamples;      // kChirpSamples: nothing plays

void SbWrite(uint8_t b) {
  for (int i = 0; i < 1000 && (inp(kSbBase + 0xC) & 0x80); ++i) {
  }
  outp(kSbBase + 0xC, b);
}

void TimerTick() {
  ++g_ticks;
  ++g_frame_ticks;
  if (g_sb && g_chirp_pos < kChirpSamples) {
    SbWrite(0x10);
    SbWrite(g_chirp[g_chirp_pos]);
    g_chirp_pos = g_chirp_pos + 1;
  }
  g_bios_cycles += kTimerDivisor;
  if (g_bios_cycles >= 65536) {
    g_bios_cycles -= 65536;
    chain_intr(g_old_timer);  // the system's clock keeps its 18.2 ticks a second
  } else {
    outp(0x20, 0x20);
  }
}

bool ResetDsp() {
  outp(kSbBase + 6, 1);
  for (int i = 0; i < 4; ++i) inp(kSbBase + 6);
  outp(kSbBase + 6, 0);
  for (int i = 0; i < 65533; ++i) {
    if (inp(kSbBase + 0xE) & 0x80) return inp(kSbBase + 0xA) == 0xAA;
  }
  return false;
}

void SetTimer(InterruptHandler handler, uint16_t divisor) {
  outp(0x43, 0x34);
  outp(0x40, divisor & 0xFF);
  outp(0x40, divisor >> 8);
  if (handler) setvect(8, handler);
}

void Leave() {
  nosound();
  if (g_sb) SbWrite(0xD3);
  SetVideoMode(3);
  if (g_old_timer) {
    SetTimer(g_old_timer, 0);
    g_old_timer = nullptr;
  }
  cputs("VUMO! test picture ended.\n");
}

void OnBreak() {
  Leave();
  std::exit(0);
}

void SetColour(int i, int r, int g, int b) {
  outp(0x3C8, static_cast<uint8_t>(i));
  outp(0x3C9, static_cast<uint8_t>(r));
  outp(0x3C9, static_cast<uint8_t>(g));
  outp(0x3C9, static_cast<uint8_t>(b));
}

// The still part of the picture: eight bars of 32-step ramps (red, green, blue, grey and
// their mixtures), black below them, and a white frame one pixel inside the edge.
std::array<uint8_t, 320 * 200> StillPicture() {
  std::array<uint8_t, 320 * 200> p{};
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 320; ++x) p[y * 320 + x] = static_cast<uint8_t>((y / 20) * 32 + x / 10);
  for (int x = 0; x < 320; ++x) p[x] = p[199 * 320 + x] = 255;
  for (int y = 0; y < 200; ++y) p[y * 320] = p[y * 320 + 319] = 255;
  return p;
}

// Each frame the whole picture, as a game copies its frame to the display, and over it a
// bar that crosses the screen in 2 s.
void DrawPicture(int frame) {
  static const std::array<uint8_t, 320 * 200> still = StillPicture();
  uint8_t* screen = reinterpret_cast<uint8_t*>(SegA000);
  std::memcpy(screen, still.data(), still.size());
  int bar = 1 + (frame * 3) % 300;
  const int bar_end = bar + 18 < 319 ? bar + 18 : 319;
  for (int y = 170; y < 190; ++y) std::memset(screen + y * 320 + bar, 255, static_cast<size_t>(bar_end - bar));
}

}  // namespace

int main() {
  BuildMachine();
  cputs("VUMO! 0.85 BETA: test picture of the machine. Any key beeps, Esc ends.\n");
  ctrlbrk(&OnBreak);
  g_sb = ResetDsp();
  cprintf("Sound Blaster at 220H: %s\n", g_sb ? "found" : "none");
  for (int i = 0; i < kChirpSamples; ++i) {
    // A falling chirp with a soft end, unsigned 8-bit around 128.
    int period = 4 + i / 100;
    int amp = 60 * (kChirpSamples - i) / kChirpSamples;
    g_chirp[i] = static_cast<uint8_t>(128 + ((i / (period / 2)) % 2 ? amp : -amp));
  }
  if (g_sb) SbWrite(0xD1);

  SetVideoMode(0x13);
  for (int bar = 0; bar < 8; ++bar) {
    for (int s = 0; s < 32; ++s) {
      int v = s * 63 / 31;
      int r = (bar & 1) || bar == 7 ? v : 0, g = (bar & 2) || bar == 7 ? v : 0, b = (bar & 4) || bar == 7 ? v : 0;
      if (bar == 0) r = g = b = v / 2;
      SetColour(bar * 32 + s, r, g, b);
    }
  }
  SetColour(0, 0, 0, 0);
  SetColour(255, 63, 63, 63);

  g_old_timer = getvect(8);
  SetTimer(&TimerTick, kTimerDivisor);

  for (int frame = 0;; ++frame) {
    DrawPicture(frame);
    while (g_frame_ticks < kTicksPerFrame) Halt();
    g_frame_ticks = 0;
    while (kbhit()) {
      int c = getch();
      if (c == 27) {
        Leave();
        return 0;
      }
      if (c == 0 || c == 0xE0) getch();
      g_chirp_pos = kChirpSamples;  // stop first, so the restart never plays a stale position
      g_chirp_pos = 0;
      sound(880);
      uint32_t until = g_ticks + 250;
      while (g_ticks < until) Halt();
      nosound();
    }
  }
}
