// A whole frame of play, headless and unpaced: MainGameLoop with its pacing wait already
// satisfied, so each call is the frame's own work (draw, copy, erase, keys, scores, ball
// motion with every collision check, goals). The computer plays both sides (hard on the
// left, okay on the right) and the specials are busy: five balls are in play, the two match
// balls and three multi-ball balls that live longer than the run, with the ball box shut
// behind them, and the happy men are out for good (walking, then holding a paddle). The
// match is set up afresh every kFramesPerMatch frames (untimed) so the field keeps its
// bricks; Y is held, so a match the computers finish starts again at once.
//   bench_frame [frames]      (default 30000; run from anywhere: it works in the data folder)
// Depends on: bench/game_start.h, main/orvo.h, the game's headers. Owns: its timings.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/config.h"
#include "base/counters.h"
#include "bench/game_start.h"
#include "game/happymen.h"
#include "game/match.h"
#include "game/specials.h"
#include "game/state.h"
#include "main/orvo.h"
#include "sound/sound.h"

namespace {

constexpr int kDefaultFrames = 30000;
constexpr int kWarmUpFrames = 500;
constexpr int kFramesPerMatch = 1500;  // 30 s of play, then a new field
constexpr int kBallsInPlay = 5;

// The three multi-ball balls, spread over the field, none of them ever expiring.
void AddMultiBall() {
  const struct {
    real x, y, sx, sy;
    int type;
  } balls[] = {{80, 50, 1.1f, 0.7f, 0}, {230, 150, -1.0f, -0.6f, 1}, {150, 40, 0.9f, 0.5f, 0}};
  Max.balls = 2;
  for (const auto& b : balls) {
    PosStruct& p = Ball[Max.balls++];
    p = Ball[0];
    p.x = b.x;
    p.y = b.y;
    p.cx = b.x + 2;
    p.cy = b.y + 2;
    p.sx = b.sx;
    p.sy = b.sy;
    p.type = b.type;
    p.ttl = 1 << 30;
    p.count = 0;
  }
}

// The specials kept busy: the multi-ball in play behind the shut box, and the happy men
// out for player two's paddle with no end to their stay.
void KeepSpecialsBusy() {
  if (Max.balls != kBallsInPlay) {
    AddMultiBall();
    BallBlob.type = kBoxClosed;
  }
  if (HappyHouse.ex != kHouseMenOut) {
    HappyHouse.type = 0;
    ReleaseHappyMen(0);
    HappyHouse.ex = kHouseMenOut;
    HappyMen[0].ttl = 1 << 30;
  }
}

using vumo_bench::Percentile;

}  // namespace

int main(int argc, char** argv) {
  const int frames = vumo_bench::FramesInDataFolder(argc, argv, kDefaultFrames, "bench_frame");
  if (frames <= 0) return 2;
  vumo_bench::StartGame();
  vumo_bench::ComputerAgainstComputer(2, 1);

  std::vector<double> us;
  us.reserve(static_cast<size_t>(frames));
  long holding = 0, matchesEnded = 0;
  for (int n = 0; n < kWarmUpFrames + frames; ++n) {
    if (n % kFramesPerMatch == 0) {
      ResetOrvo();
      DrawGameScreen();
    }
    KeepSpecialsBusy();  // also after a match the computers finished
    GameCounter = kFrameTicks;  // the pacing wait falls straight through
    const auto t0 = std::chrono::steady_clock::now();
    MainGameLoop();
    const auto t1 = std::chrono::steady_clock::now();
    if (n >= kWarmUpFrames) us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    holding += HappyMen[0].type >= 2;
    matchesEnded += Max.balls == 2;  // set up anew inside the frame: the computers finished one
  }

  double sum = 0, sq = 0;
  for (double v : us) sum += v;
  const double mean = sum / static_cast<double>(us.size());
  for (double v : us) sq += (v - mean) * (v - mean);
  std::printf("frame of play, computer against computer, %d balls, happy men out, %zu frames (after %d to warm up)\n",
              kBallsInPlay, us.size(), kWarmUpFrames);
  std::printf("  median %.2f us   p10 %.2f   p90 %.2f   p99 %.2f   min %.2f   max %.2f\n", Percentile(us, 0.5),
              Percentile(us, 0.1), Percentile(us, 0.9), Percentile(us, 0.99), Percentile(us, 0.0),
              Percentile(us, 1.0));
  std::printf("  mean %.2f us   stddev %.2f us   (target: median at most 25 us)\n", mean,
              std::sqrt(sq / static_cast<double>(us.size())));
  std::printf("  the happy men held a paddle in %.0f%% of the frames; %ld matches ended in play\n",
              100.0 * static_cast<double>(holding) / (kWarmUpFrames + frames), matchesEnded);
  return 0;
}
