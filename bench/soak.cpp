// The soak run's program: the computer against itself, match after match, with the whole
// machine running as in play (the timer's 100 ticks a frame, retraces, the Sound Blaster,
// the keyboard), headless on the virtual clock. Y is held, so every statistics screen starts
// the next match at once; each new match takes the next pair of levels. Matches can stall
// (an easy player sends every ball back straight, and two balls may bounce between it and
// the full ball box for ever): one that lasts kStalemateFrames is set up anew. It prints the
// frames, the host's time and the resident memory at the start, every kReportEvery frames
// and at the end, and what the specials did. bench/soak.sh builds it with the sanitizers.
//   bench_soak [frames]      (default 1000000; works in the data folder)
// Depends on: bench/game_start.h, main/orvo.h, the game's headers, /proc/self/status (the
// resident memory). Owns: its counts.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/game_start.h"
#include "game/happymen.h"
#include "game/match.h"
#include "game/state.h"
#include "main/orvo.h"

namespace {

constexpr int kDefaultFrames = 1000000;
constexpr int kReportEvery = 100000;
constexpr long kStalemateFrames = 90000;  // 30 minutes of play in one match
constexpr int kLevelPairs = 8;  // the pairs the matches go through, in turn
constexpr int kLevels[kLevelPairs][2] = {{2, 1}, {1, 2}, {2, 2}, {0, 2}, {1, 1}, {2, 0}, {1, 0}, {0, 1}};

// VmRSS of this process in KiB, or -1.
long ResidentKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

struct Counts {
  long matches = 0, stalemates = 0, multiBalls = 0, menOut = 0, framesWithFive = 0, framesWithMen = 0;
};

void Report(const char* when, long frames, double seconds, const Counts& c) {
  std::printf("%-6s frames %8ld   wall %7.1f s   resident %6ld KiB   matches %3ld (+%ld stalled)   multi-balls %4ld"
              "   happy men %4ld\n",
              when, frames, seconds, ResidentKiB(), c.matches, c.stalemates, c.multiBalls, c.menOut);
  std::fflush(stdout);
}

void Levels(long match) {
  const int* pair = kLevels[match % kLevelPairs];
  Player[0].aiLevel = pair[0];
  Player[1].aiLevel = pair[1];
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = vumo_bench::FramesInDataFolder(argc, argv, kDefaultFrames, "bench_soak");
  if (frames <= 0) return 2;
  vumo_bench::StartGame();
  vumo_bench::ComputerAgainstComputer(kLevels[0][0], kLevels[0][1]);

  Counts c;
  const auto t0 = std::chrono::steady_clock::now();
  auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
  Report("start", 0, 0, c);
  int balls = Max.balls, houseEx = HappyHouse.ex;
  long matchFrames = 0;
  for (long n = 1; n <= frames; ++n) {
    const int health = Player[0].health + Player[1].health;
    MainGameLoop();
    // A match that ended inside the frame was set up anew: full health, two balls.
    if (Player[0].health + Player[1].health > health) {
      ++c.matches;
      Levels(c.matches + c.stalemates);
      matchFrames = 0;
    } else if (++matchFrames == kStalemateFrames) {
      ++c.stalemates;
      Levels(c.matches + c.stalemates);
      ResetOrvo();
      DrawGameScreen();
      matchFrames = 0;
    }
    if (Max.balls > balls) ++c.multiBalls;
    if (HappyHouse.ex == kHouseMenOut && houseEx != kHouseMenOut) ++c.menOut;
    c.framesWithFive += Max.balls == 5;
    c.framesWithMen += HappyHouse.ex == kHouseMenOut;
    balls = Max.balls;
    houseEx = HappyHouse.ex;
    if (n % kReportEvery == 0 && n != frames) Report("", n, seconds(), c);
  }
  Report("end", frames, seconds(), c);
  std::printf("five balls in play in %.1f%% of the frames, the happy men out in %.1f%%\n",
              100.0 * static_cast<double>(c.framesWithFive) / frames,
              100.0 * static_cast<double>(c.framesWithMen) / frames);
  return 0;
}
