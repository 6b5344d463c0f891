// The window's floor: the game's own window (SdlVideo, the same renderer, scaler and present)
// showing a 320 x 200 picture of which 24 rows change 50 times a second, and nothing else: no
// machine, no game, no sound. It sleeps on the clock between pictures and takes the window's
// events. bench/match_cpu.sh runs it beside the game in the same run.
//   bench_window_floor [seconds] [scale]   (defaults: 20, 3: a 960 x 720 window)
// Needs DISPLAY. Depends on: platform/sdl/sdl_video.h, platform/vga.h, SDL2, POSIX. Owns: its
// picture.
#include <SDL.h>
#include <time.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/sdl_video.h"
#include "platform/vga.h"

namespace {

constexpr int kChangedRows = 24;          // of 200, as in a match: the balls, paddles and scores
constexpr long kPeriodNs = 20000000;      // 50 pictures a second

void AddNs(timespec* t, long ns) {
  t->tv_nsec += ns;
  while (t->tv_nsec >= 1000000000) {
    t->tv_nsec -= 1000000000;
    ++t->tv_sec;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20;
  pc::VideoSettings settings;
  settings.scale = argc > 2 ? std::atoi(argv[2]) : 3;
  if (seconds <= 0 || settings.scale < 1) {
    std::fprintf(stderr, "usage: bench_window_floor [seconds] [scale]\n");
    return 2;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bench_window_floor: no display: %s\n", SDL_GetError());
    return 1;
  }
  pc::Vga vga;
  vga.SetMode(0x13);
  pc::SdlVideo video(settings);
  if (!video.Open()) return 1;
  static std::array<uint8_t, pc::kScreenBytes> picture;
  for (int i = 0; i < pc::kScreenBytes; ++i) picture[i] = static_cast<uint8_t>(i / 7 % 16 + 32);

  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  const long frames = static_cast<long>(seconds * 50);
  for (long f = 0; f < frames; ++f) {
    // A band of rows that moves down the picture, each of its rows different every time.
    const int first = static_cast<int>(f * 3 % (pc::kScreenHeight - kChangedRows));
    for (int r = first; r < first + kChangedRows; ++r)
      std::memset(&picture[static_cast<size_t>(r) * pc::kScreenWidth], static_cast<int>((f + r) % 200 + 16),
                  pc::kScreenWidth);
    video.Show(picture.data(), vga.dac(), vga.pel_mask());
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) return 0;
      if (e.type == SDL_WINDOWEVENT) video.Invalidate();
    }
    AddNs(&next, kPeriodNs);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
  return 0;
}
