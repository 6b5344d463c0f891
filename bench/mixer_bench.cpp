// The mixer's cost: one second of machine sound rendered at 48 kHz in 5 ms chunks, by
// what is playing (silence, a held DAC level, DAC bytes at the tick rate, a speaker tone).
//   bench_mixer
// Depends on: platform/mixer.h, Google Benchmark. Owns: no globals.
#include <benchmark/benchmark.h>
#include <vector>
#include "platform/mixer.h"

namespace {
void Second(benchmark::State& state, bool dac, bool tone, bool held = false) {
  std::vector<int16_t> buf(4096);
  pc::Cycles t0 = 0;
  pc::Mixer m;
  for (auto _ : state) {
    if (tone) m.Tone(t0, 1193);
    if (held) m.Dac(t0, 200);
    for (pc::Cycles t = 0; t < pc::kPitHz; t += 238) {
      if (dac) m.Dac(t0 + t, static_cast<uint8_t>(t * 7));
      if ((t % (238 * 24)) == 0) {   // the machine renders at every Halt: here every ~5 ms
        m.RenderTo(t0 + t);
        while (m.Take(buf.data(), buf.size())) {}
      }
    }
    t0 += pc::kPitHz;
    m.RenderTo(t0);
    while (m.Take(buf.data(), buf.size())) {}
  }
}
void BM_Silence(benchmark::State& s) { Second(s, false, false); }
void BM_Dac(benchmark::State& s) { Second(s, true, false); }
void BM_DacHeld(benchmark::State& s) { Second(s, false, false, true); }
BENCHMARK(BM_DacHeld)->Unit(benchmark::kMicrosecond);
void BM_Speaker(benchmark::State& s) { Second(s, false, true); }
void BM_DacAndSpeaker(benchmark::State& s) { Second(s, true, true); }
BENCHMARK(BM_Silence)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dac)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Speaker)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DacAndSpeaker)->Unit(benchmark::kMicrosecond);
}  // namespace
BENCHMARK_MAIN();
