// The replay soak's program: the game's own cycle of matches on the headless front end, for
// a given number of frames of play, saying at the start, every 100000 frames and at the end
// how many frames it ran, the wall time and its resident memory. bench/replay_soak.sh runs
// it twice, under AddressSanitizer and UndefinedBehaviorSanitizer: playing a generated key
// script while it records, then replaying the recording, and compares their screenshots.
//   bench_replay_soak <frames>   (VUMO_SCRIPT, VUMO_RECORD or VUMO_REPLAY, VUMO_CAPTURE)
// The menus open once, at start-up (Enter on "NEW GAME" and "PLAY" wait for them); after a
// cancelled match or N at the statistics the next match starts at once, as the menus hand
// over to it, so that no hammered key can walk the menus to "EXIT" (their tests are
// elsewhere). Exit status 0 once the frames are played, 1 when the game ended before them
// (a line "soak ended" then says so).
// Depends on: bench/game_start.h, main/orvo.h, game/ (state, match, endmatch, paddle),
// frontend/help.h, input/keyboard.h, screen/screen.h, base/scancodes.h, platform/dos.h,
// /proc/self/status. Owns: no globals.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "base/scancodes.h"
#include "bench/game_start.h"
#include "frontend/help.h"
#include "game/endmatch.h"
#include "game/match.h"
#include "game/paddle.h"
#include "game/state.h"
#include "input/keyboard.h"
#include "main/orvo.h"
#include "platform/dos.h"
#include "screen/screen.h"

namespace {

constexpr long kReportEvery = 100000;  // frames between two lines of figures

const auto g_start = std::chrono::steady_clock::now();

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  const size_t n = std::strlen(field);
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
  return -1;
}

void Report(const char* when, long frames) {
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count();
  std::fprintf(stderr, "soak %-5s frames %8ld  wall %8.1f s  resident %7.1f MB  (peak %.1f MB)\n", when, frames, wall,
               static_cast<double>(StatusKb("VmRSS")) / 1024, static_cast<double>(StatusKb("VmHWM")) / 1024);
}

long g_frames = 0, g_target = 0;

// A break (the script's end or a signal) before the frames are played: the figures, then out.
void EndOnBreak() {
  Report("break", g_frames);
  std::exit(1);
}

// Where the menus would hand over to the next match: the game's keyboard handler, nothing
// typed left, the palette kept for the match's fades, then black.
void NextMatch() {
  InitKbd();
  while (kbhit()) getch();
  GetAllPal(&VumoPal[0][0]);
  FadeTo(0, 0, 0, 0);
  std::memset(SegA000, 0, kFrameBytes);
}

// The game ended by itself (its "EXIT" ends the program from inside the menus): the figures.
void OnExit() {
  if (g_frames < g_target) Report("ended", g_frames);
}

}  // namespace

int main(int argc, char** argv) {
  const long frames = argc > 1 ? std::atol(argv[1]) : 0;
  if (frames <= 0 || chdir(VUMO_DATA_DIR) != 0) {
    std::fprintf(stderr, "usage: bench_replay_soak <frames>  (needs %s)\n", VUMO_DATA_DIR);
    return 2;
  }
  g_target = frames;
  OpenHelp = &Help;
  OpenMenus = &NextMatch;
  vumo_bench::StartGame();
  ctrlbrk(&EndOnBreak);
  std::atexit(&OnExit);
  Report("start", 0);
  // The cycle of main(), counting its frames, with NextMatch for the menus.
  do {
    DrawGameScreen();
    while (GameOver == False && !keys[kKeyEsc] && g_frames < frames) {
      MainGameLoop();
      if (++g_frames % kReportEvery == 0 && g_frames < frames) Report("at", g_frames);
    }
    if (g_frames >= frames) break;
    KillKbd();
    NextMatch();
    ResetOrvo();
  } while (!keys[kKeyEsc]);
  if (g_frames < frames) return 1;  // Esc held as the next match began: main's way out
  Report("end", g_frames);
  return 0;
}
