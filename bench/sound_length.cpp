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
// Depends on: sound/sound.h, input/timer.h, base/config.h, platform/dos.h,
// platform/machine.h (the DSP's sample count and the clock), the headless front end.
// Owns: its record of the DSP's samples.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/config.h"
#include "input/timer.h"
#include "platform/dos.h"
#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "sound/sound.h"

namespace {

constexpr int kTimerHz = 5000;             // what the game asks: divisor 238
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

bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The 16-bit mono samples of a capture, and its rate; false if it is not one.
bool ReadWav(const std::string& path, std::vector<int16_t>* pcm, int* rate) {
  std::vector<uint8_t> b;
  if (!ReadFile(path, &b) || b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
      std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    return false;
  *rate = static_cast<int>(U32(b.data() + 24));
  const size_t bytes = std::min<size_t>(U32(b.data() + 40), b.size() - 44);
  pcm->resize(bytes / 2);
  for (size_t i = 0; i < pcm->size(); ++i)
    (*pcm)[i] = static_cast<int16_t>(b[44 + 2 * i] | b[45 + 2 * i] << 8);
  return *rate > 0;
}

void WaitTicks(int n) {
  const int32_t target = GameCounter + n;
  while (GameCounter < target) Halt();
}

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
  // The headless machine, capturing the sound into dir.
  setenv("VUMO_CAPTURE", dir.c_str(), 1);
  pc::Machine::PowerOn(pc::CreateHeadlessHost());

  if (!LoadSounds(argv[1])) {
    std::fprintf(stderr, "bench_sound_length: cannot load the effects from %s\n", argv[1]);
    return 1;
  }
  pc::Machine& m = pc::Machine::Get();
  if (m.sb.base() == pc::SoundBlaster::kNoCard) {
    std::fprintf(stderr, "bench_sound_length: the machine has no Sound Blaster (VUMO_SB)\n");
    return 1;
  }
  // The capture's own path from the DSP to the mixer, with every sample stamped on the way.
  m.sb.set_output([&m](pc::Cycles when, uint8_t level) {
    if (m.sb.samples() > g_samples.size()) g_samples.push_back({when, level});
    m.mixer.Dac(when, level);
  });

  OrvoConfig.SoundType = kSoundBlaster;
  OrvoConfig.SoundError = False;
  InitTimer(&Timer_Rtn, kTimerHz);
  if (InitDSP(static_cast<short>(m.sb.base())) != 0) {
    std::fprintf(stderr, "bench_sound_length: the DSP at %XH did not answer\n", m.sb.base());
    KillTimer();
    return 1;
  }
  TurnOnSpeaker();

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

  std::vector<int16_t> pcm;
  int rate = 0;
  const std::string wav = dir + "/sound.wav";
  if (!ReadWav(wav, &pcm, &rate)) {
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
