// Frame pacing against the host's clock: the game started headless with VUMO_REALTIME=1,
// a match played (no keys) for 3000 frames, and the host time between the ends of
// successive frames measured. One frame is 100 ticks of the timer at 1193181 / 238 Hz,
// 19.9467 ms; the mean period should be within 0.1 % of it and the 99th percentile of
// the deviation within 1 ms.
//   bench_pacing [frames]     (default 3000, about a minute; it works in the data folder)
// Depends on: bench/game_start.h, main/orvo.h, the game's headers. Owns: its timings.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/game_start.h"
#include "base/config.h"
#include "game/state.h"
#include "game/match.h"
#include "main/orvo.h"
#include "sound/sound.h"

namespace {

constexpr int kDefaultFrames = 3000;
constexpr double kNominalMs = 100.0 * 238.0 * 1000.0 / 1193181.0;  // 19.9467 ms

using vumo_bench::Percentile;

}  // namespace

int main(int argc, char** argv) {
  const int frames = vumo_bench::FramesInDataFolder(argc, argv, kDefaultFrames, "bench_pacing");
  if (frames <= 0) return 2;
  setenv("VUMO_REALTIME", "1", 1);  // the machine StartGame builds runs on the real clock
  vumo_bench::StartGame();
  DrawGameScreen();

  std::vector<std::chrono::steady_clock::time_point> ends;
  ends.reserve(static_cast<size_t>(frames) + 1);
  for (int n = 0; n <= frames; ++n) {
    MainGameLoop();
    ends.push_back(std::chrono::steady_clock::now());
  }
  std::vector<double> period, deviation;
  for (size_t i = 1; i < ends.size(); ++i) {
    const double ms = std::chrono::duration<double, std::milli>(ends[i] - ends[i - 1]).count();
    period.push_back(ms);
    deviation.push_back(std::fabs(ms - kNominalMs));
  }
  const double total = std::chrono::duration<double, std::milli>(ends.back() - ends.front()).count();
  const double mean = total / static_cast<double>(period.size());
  std::printf("frame pacing on the real clock, %zu frames (nominal %.4f ms)\n", period.size(), kNominalMs);
  std::printf("  mean period %.4f ms (%+.4f %%)   min %.3f   median %.3f   max %.3f ms\n", mean,
              100.0 * (mean - kNominalMs) / kNominalMs, Percentile(period, 0.0), Percentile(period, 0.5),
              Percentile(period, 1.0));
  std::printf("  deviation from nominal: p50 %.3f ms   p99 %.3f ms   max %.3f ms\n", Percentile(deviation, 0.5),
              Percentile(deviation, 0.99), Percentile(deviation, 1.0));
  const auto late = std::count_if(deviation.begin(), deviation.end(), [](double d) { return d > 1.0; });
  std::printf("  frames off by more than 1 ms: %ld of %zu\n", static_cast<long>(late), deviation.size());
  std::printf("  (targets: mean within 0.1 %%, p99 deviation within 1 ms)\n");
  return 0;
}
