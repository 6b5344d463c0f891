// A whole frame of play, headless and unpaced: MainGameLoop with its pacing wait already
// satisfied, so each call is the frame's own work (draw, copy, erase, keys, scores, ball
// motion with every collision check, goals). The computer plays both sides (hard on the
// left, okay on the right) and the specials are busy: five balls are in play, the two match
// balls and three multi-ball balls that live longer than the run, with the ball box shut
// behind them, and the happy men are out for good (walking, then holding a paddle). The
// match is set up afresh every kFramesPerMatch frames (untimed) so the field keeps its
// bricks; Y is held, so a match the computers finish starts again at once. Beside each frame
// it times its floor, a memcpy of 64,000 bytes (a whole picture), and prints both medians
// and their ratio.
//   bench_frame [frames]      (default 30000; run from anywhere: it works in the data folder)
// Depends on: bench/game_start.h, main/orvo.h, the game's headers. Owns: its timings.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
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

constexpr size_t kPictureBytes = 64000;
char CopyFrom[kPictureBytes], CopyTo[kPictureBytes];

// One timed memcpy of a picture, with both buffers in the cache as the frame's are; the
// compiler may not drop or merge it.
double TimeCopy() {
  std::memcpy(CopyTo, CopyFrom, kPictureBytes);
  asm volatile("" : : "r"(CopyTo) : "memory");
  const auto t0 = std::chrono::steady_clock::now();
  std::memcpy(CopyTo, CopyFrom, kPictureBytes);
  asm volatile("" : : "r"(CopyTo) : "memory");
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(t1 - t0).count();
}

// A digest of where the play stands: the balls, every brick's state and the scores. Two
// builds that play alike print the same one.
uint64_t PlayDigest() {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
  };
  for (int i = 0; i < Max.balls; ++i) {
    const real at[] = {Ball[i].x, Ball[i].y, Ball[i].sx, Ball[i].sy};
    mix(at, sizeof at);
  }
  for (int i = 0; i < Max.bricks; ++i) mix(&Brick[i].alive, 1);
  for (int i = 0; i < Max.goalBricks; ++i) mix(&GoalBrick[i].alive, 1);
  for (const PlayerInfoStruct& p : Player) mix(&p.score, sizeof p.score);
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = vumo_bench::FramesInDataFolder(argc, argv, kDefaultFrames, "bench_frame");
  if (frames <= 0) return 2;
  vumo_bench::StartGame();
  vumo_bench::ComputerAgainstComputer(2, 1);

  std::vector<double> us, copy_us;
  us.reserve(static_cast<size_t>(frames));
  copy_us.reserve(static_cast<size_t>(frames));
  for (size_t i = 0; i < kPictureBytes; ++i) CopyFrom[i] = static_cast<char>(i * 7);
  long holding = 0, matchesEnded = 0;
  uint64_t digest = 0;
  for (int n = 0; n < kWarmUpFrames + frames; ++n) {
    if (n % kFramesPerMatch == 0) {
      digest = digest * 31 + PlayDigest();
      ResetOrvo();
      DrawGameScreen();
    }
    KeepSpecialsBusy();  // also after a match the computers finished
    GameCounter = kFrameTicks;  // the pacing wait falls straight through
    const auto t0 = std::chrono::steady_clock::now();
    MainGameLoop();
    const auto t1 = std::chrono::steady_clock::now();
    const double copy = TimeCopy();
    if (n >= kWarmUpFrames) {
      us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      copy_us.push_back(copy);
    }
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
  std::printf("  mean %.2f us   stddev %.2f us\n", mean, std::sqrt(sq / static_cast<double>(us.size())));
  const double copy = Percentile(copy_us, 0.5);
  std::printf("  floor, the same run: memcpy of %zu bytes, median %.3f us; frame / floor %.1f (target: at most 12)\n",
              kPictureBytes, copy, Percentile(us, 0.5) / copy);
  std::printf("  the happy men held a paddle in %.0f%% of the frames; %ld matches ended in play\n",
              100.0 * static_cast<double>(holding) / (kWarmUpFrames + frames), matchesEnded);
  std::printf("  the play's digest %016llx (the same for builds that play alike)\n",
              static_cast<unsigned long long>(digest * 31 + PlayDigest()));
  return 0;
}
