// A program that plays the fourteen effects of the game's sound file on the Sound Blaster,
// one after another with silence between, on the headless machine (virtual clock) with
// its sound captured to a WAV file, and reports how long each effect lasted:
//   - n, its samples; the timer ticks from PlaySound until the effect was done;
//   - from the DSP's own timestamps of every sample: the ticks from its first sample to
//     the tick after its last (n expected, exactly);
//   - in the WAV, read back: where the sound first rises above and last falls below 2 % of
//     the effect's peak, against the DSP's first sample and the end of its last tick.
// The DSP timestamps are the exact measure. The WAV's start is a cross-check; its end is
// not a length: an effect's own decay takes it under any useful threshold before its last
// sample, and with no threshold the 20 Hz DC coupling's tail carries it well past it.
//   bench_sound_length <vumo!.snd> [capture folder]     (default: a new folder in /tmp)
// Depends on: bench/sb_capture.h (the card started, the capture read back), sound/sound.h,
// input/timer.h, platform/dos.h, platform/machine.h (the DSP's sample count and the clock).
// Owns: its record of the DSP's samples.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/sb_capture.h"
#include "input/timer.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "sound/sound.h"

namespace {

using vumo_bench::WaitTicks;

constexpr int kGapTicks = 1504;            // silence between effects, about 300 ms
constexpr double kThreshold = 0.02;        // WAV edges: 2 % of the effect's peak
constexpr double kCyclesPerTick = 238.0;

struct Stamp {
  pc::Cycles when;
  uint8_t level;
};
std::vector<Stamp> g_samples;  // every direct-output byte the DSP took, stamped

struct Effect {
  int n = 0;                       // samples in the file
  int ticks = 0;                   // GameCounter from PlaySound to done
  size_t first = 0, last = 0;      // indices into g_samples
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_sound_length <vumo!.snd> [capture folder]\n");
    return 2;
  }
  std::string dir;
  if (argc > 2) {
    dir = argv[2];
    mkdir(dir.c_str(), 0755);
  } else {
    char name[] = "/tmp/vumo-sound-XXXXXX";
    if (!mkdtemp(name)) {
      std::perror("mkdtemp");
      return 1;
    }
    dir = name;
  }
  // The headless machine, capturing the sound into dir, with every sample the DSP outputs
  // stamped on its way to the mixer.
  if (!vumo_bench::StartSoundBlaster("bench_sound_length", argv[1], dir, [](pc::Cycles when, uint8_t level) {
        if (pc::Machine::Get().sb.samples() > g_samples.size()) g_samples.push_back({when, level});
      }))
    return 1;
  pc::Machine& m = pc::Machine::Get();

  std::vector<Effect> effects(TotalSounds);
  WaitTicks(kGapTicks);
  for (int i = 0; i < TotalSounds; ++i) {
    Effect& e = effects[static_cast<size_t>(i)];
    e.n = MonoWave[i].dataLength;
    const size_t before = g_samples.size();
    const int32_t start = GameCounter;
    PlaySound(static_cast<char>(i));
    while (!CurrentMonoWave.done) Halt();
    e.ticks = GameCounter - start;
    e.first = before;
    e.last = g_samples.size() - 1;
    WaitTicks(kGapTicks);
  }
  KillTimer();
  m.host().Exiting(m);  // renders the rest and finishes the WAV file

  const std::string wav = dir + "/sound.wav";
  const vumo_bench::Capture capture = vumo_bench::ReadCapture(wav);
  const std::vector<int16_t>& pcm = capture.pcm;
  const int rate = capture.rate;
  if (pcm.empty() || rate <= 0) {
    std::fprintf(stderr, "bench_sound_length: no capture in %s\n", wav.c_str());
    return 1;
  }
  const double ticks_per_wav_sample = (1193181.0 / kCyclesPerTick) / rate;
  std::printf("capture %s: %zu samples at %d Hz\n", wav.c_str(), pcm.size(), rate);
  std::printf("%6s %6s %6s %10s %6s | %9s %9s %9s %9s\n", "effect", "n", "ticks", "dsp ticks", "dsp-n",
              "wav ticks", "wav-n", "start ms", "end ms");
  int dsp_ok = 0;
  double start_lo = 1e9, start_hi = -1e9, end_lo = 1e9, end_hi = -1e9;
  for (int i = 0; i < TotalSounds; ++i) {
    const Effect& e = effects[static_cast<size_t>(i)];
    const size_t played = e.last + 1 - e.first;
    // The DSP's stamps: the first sample's time to the time the last one's tick ends.
    const pc::Cycles t0 = g_samples[e.first].when, t1 = g_samples[e.last].when;
    const double dsp_ticks = (static_cast<double>(t1 - t0) + kCyclesPerTick) / kCyclesPerTick;
    if (played == static_cast<size_t>(e.n) && std::fabs(dsp_ticks - e.n) <= 1.0) ++dsp_ok;

    // The WAV: within half the gaps around the effect, from the first to the last sample
    // above the threshold.
    auto at = [rate](pc::Cycles c) { return static_cast<long>(static_cast<double>(c) * rate / 1193181.0); };
    const long half_gap = at(static_cast<pc::Cycles>(kGapTicks * kCyclesPerTick / 2));
    const long lo = std::max(0L, at(t0) - half_gap);
    const long hi = std::min(static_cast<long>(pcm.size()), at(t1) + half_gap);
    int peak = 0;
    for (long k = lo; k < hi; ++k) peak = std::max(peak, std::abs(static_cast<int>(pcm[static_cast<size_t>(k)])));
    const int threshold = std::max(1, static_cast<int>(peak * kThreshold));
    long rise = -1, fall = -1;
    for (long k = lo; k < hi; ++k) {
      if (std::abs(static_cast<int>(pcm[static_cast<size_t>(k)])) > threshold) {
        if (rise < 0) rise = k;
        fall = k;
      }
    }
    double wav_ticks = 0, start_ms = 0, end_ms = 0;
    if (rise >= 0) {
      wav_ticks = (fall - rise + 1) * ticks_per_wav_sample;
      start_ms = (rise - at(t0)) * 1000.0 / rate;
      end_ms = (fall - at(t1 + static_cast<pc::Cycles>(kCyclesPerTick))) * 1000.0 / rate;
      start_lo = std::min(start_lo, start_ms);
      start_hi = std::max(start_hi, start_ms);
      end_lo = std::min(end_lo, end_ms);
      end_hi = std::max(end_hi, end_ms);
    }
    std::printf("%6d %6d %6d %10.2f %+6.2f | %9.1f %+9.1f %+9.2f %+9.2f\n", i, e.n, e.ticks, dsp_ticks,
                dsp_ticks - e.n, wav_ticks, wav_ticks - e.n, start_ms, end_ms);
  }
  std::printf("DSP timestamps: %d of %d effects lasted their n ticks within one tick\n", dsp_ok, TotalSounds);
  std::printf("WAV edges at %.0f %% of each effect's peak, minus the DSP's: start %+.2f to %+.2f ms, "
              "end %+.2f to %+.2f ms\n", kThreshold * 100, start_lo, start_hi, end_lo, end_hi);
  return 0;
}
