// The computer player and the specials per call: AIMovePlayer at each level with one ball,
// several or none coming at its paddle, and DoSpecials on its common path (no ball touching
// anything) with two and with five balls, and with the happy men out, walking or holding a
// paddle, which adds their step to every call. The game is started in its data folder (the
// real sprite file) and a match set up; the balls are placed clear of the specials.
//   bench_ai_specials [--benchmark_filter=...]
// Depends on: bench/game_start.h, game/ (computer, specials, happymen, match, state),
// Google Benchmark. Owns: no globals.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>

#include "bench/game_start.h"
#include "game/computer.h"
#include "game/happymen.h"
#include "game/match.h"
#include "game/specials.h"
#include "game/state.h"

namespace {

struct Place {
  real x, y, sx, sy;
};

// Balls 0 to n - 1 at the given places, clear of the ball box, the house and the hole.
void PutBalls(const Place* places, int n) {
  Max.balls = n;
  for (int k = 0; k < n; ++k) {
    PosStruct& b = Ball[k];
    b.x = places[k].x;
    b.y = places[k].y;
    b.cx = b.x + 2;
    b.cy = b.y + 2;
    b.sx = places[k].sx;
    b.sy = places[k].sy;
    b.width = b.height = 4;
    b.ttl = k < 2 ? -1 : 1 << 30;
    b.type = k % 2;
  }
}

// Five places between the paddles and the brick field, where nothing special lies.
const Place kFive[] = {{80, 50, -1.1f, 0.4f}, {90, 150, -1.0f, -0.3f}, {230, 60, 1.0f, 0.2f},
                       {225, 140, 1.2f, -0.5f}, {65, 100, -1.2f, 0.6f}};

// A fresh match for each benchmark; the specials where setup put them.
void FreshMatch() {
  ResetOrvo();
  DrawGameScreen();
}

void BM_AIMovePlayer(benchmark::State& state) {
  FreshMatch();
  const int level = static_cast<int>(state.range(0));
  const int coming = static_cast<int>(state.range(1));  // balls coming at the left paddle
  // The first `coming` of kFive move left, between the field and the left paddle; the
  // rest move right.
  Place places[5];
  for (int k = 0; k < 5; ++k) {
    places[k] = kFive[k];
    places[k].x = k < coming ? 60.0f + 9 * k : 230.0f - 5 * k;
    places[k].sx = k < coming ? -1.1f : 1.1f;
  }
  PutBalls(places, 5);
  Player[0].aiLevel = level;
  unsigned sum = 0;
  for (auto _ : state) {
    sum += AIMovePlayer(0);
    benchmark::DoNotOptimize(sum);
  }
  state.SetLabel(level == 0 ? "easy" : level == 1 ? "okay" : "hard");
}
BENCHMARK(BM_AIMovePlayer)->ArgsProduct({{0, 1, 2}, {0, 1, 3}})->ArgNames({"level", "coming"});

void BM_DoSpecialsQuiet(benchmark::State& state) {
  FreshMatch();
  PutBalls(kFive, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    DoSpecials();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DoSpecialsQuiet)->Arg(2)->Arg(5)->ArgName("balls");

// The happy men out against player two: walking (on the display, flickering) or holding
// its paddle (in the virtual screen), a step at every call.
void BM_DoSpecialsMenOut(benchmark::State& state) {
  FreshMatch();
  PutBalls(kFive, 5);
  HappyHouse.type = 0;
  ReleaseHappyMen(0);
  HappyHouse.ex = kHouseMenOut;
  const bool holding = state.range(0) == 1;
  if (holding) {
    for (int n = 0; n < 1000 && HappyMen[0].type < 2; ++n) MoveHappyMen();
  }
  HappyMen[0].ttl = 1 << 30;
  const PosStruct start[2] = {HappyMen[0], HappyMen[1]};
  int n = 0;
  for (auto _ : state) {
    DoSpecials();
    benchmark::ClobberMemory();
    if (!holding && ++n == 64) {  // walking again from where they set out
      HappyMen[0] = start[0];
      HappyMen[1] = start[1];
      n = 0;
    }
  }
  state.SetLabel(holding ? "holding" : "walking");
}
BENCHMARK(BM_DoSpecialsMenOut)->Arg(0)->Arg(1)->ArgName("holding");

}  // namespace

int main(int argc, char** argv) {
  if (chdir(VUMO_DATA_DIR) != 0) {
    std::fprintf(stderr, "bench_ai_specials: needs %s\n", VUMO_DATA_DIR);
    return 2;
  }
  vumo_bench::StartGame();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
