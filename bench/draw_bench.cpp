// The drawing hot paths: a brick blit, a line of text, and the frame copy against memcpy.
//   bench_draw [--benchmark_filter=...]
// Depends on: screen/blit.h, screen/fonts.h, screen/screen.h, Google Benchmark. Owns: its buffers.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "screen/blit.h"
#include "screen/fonts.h"
#include "screen/screen.h"

namespace {

std::vector<char> g_frame(kVaddr2Bytes, 70);   // stands in for Vaddr2
std::vector<char> g_screen(kFrameBytes, 0);    // stands in for the display

SpriteList Brick() {
  static SpriteList brick = [] {
    SpriteList s = nullptr;
    InitSpriteList(9, 11, &s);
    for (int i = 0; i < 99; ++i) s->data[i] = static_cast<unsigned char>(i % 7 ? 200 + i % 4 : 0);
    return s;
  }();
  return brick;
}

// A font of 90 glyphs 5 x 7, every other pixel inked, linked as the loader links them.
SolidFont* Font() {
  static SolidFont font = [] {
    SolidFont f{};
    SpriteList cur = nullptr;
    InitSpriteList(5, 7, &cur);
    f.head = cur;
    for (int c = 2; c <= 90; ++c) AddToSpriteList(5, 7, &cur);
    for (SpriteList s = f.head; s; s = s->next)
      for (int i = 0; i < 35; ++i) s->data[i] = static_cast<unsigned char>(i % 2);
    f.current = f.head;
    f.width = 5;
    return f;
  }();
  return &font;
}

void BM_DrawSpriteBrick(benchmark::State& state) {
  SpriteList b = Brick();
  int i = 0;
  for (auto _ : state) {
    DrawSprite(103 + (i % 12) * 9, 23 + (i / 12 % 15) * 11, b, g_frame.data());
    ++i;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawSpriteBrick);

void BM_OutSolidText30(benchmark::State& state) {
  const char* text = "PLAYER 1 SCORE 000123450 HEAL";  // 30 characters
  for (auto _ : state) {
    OutSolidText(10, 190, text, Font(), 55, g_frame.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OutSolidText30);

void BM_CopyFrame(benchmark::State& state) {
  SetVideoAddr(g_frame.data(), g_screen.data());
  for (auto _ : state) {
    CopyFrame();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kFrameBytes);
}
BENCHMARK(BM_CopyFrame);

void BM_Memcpy64000(benchmark::State& state) {
  for (auto _ : state) {
    std::memcpy(g_screen.data(), g_frame.data(), kFrameBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kFrameBytes);
}
BENCHMARK(BM_Memcpy64000);

}  // namespace

BENCHMARK_MAIN();
