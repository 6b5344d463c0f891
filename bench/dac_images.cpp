// The images of the Sound Blaster's held 5013 Hz steps, as a player hears them after the
// machine's output filter:
//   - the charged shot's zap (effect 8), played on the Sound Blaster of the headless machine
//     as the game plays it (the timer handler writes one sample a tick) and captured to its
//     WAV file; read back from the file, a spectrogram (Blackman-Harris windows of 2048
//     samples, 42.7 ms, every 256) gives the energy of the image band, 2.5 to 24 kHz (the
//     first image band, 2.5 to 5.0 kHz, on its own too), against the signal's, 40 Hz to
//     2.5 kHz: over the whole effect, and in its worst window (among the windows within
//     30 dB of the loudest);
//   - tones held step by step at the tick rate through the mixer alone: each tone's level
//     against a 300 Hz one, its first images (5013 Hz - f and + f) below it, and the group
//     delay there (the phase's slope between f - 10 and f + 10 Hz), which is what the
//     output adds to the sound's latency: the steps' hold (half a tick, 0.10 ms), a sample's
//     averaging (half a sample, 0.01 ms) and the filters.
//   bench_dac_images [vumo!.snd [effect]]           (the build's data; effect 8)
//   bench_dac_images --wav <capture.wav> <from ms> <to ms>   (any capture, such as a match's)
// Depends on: bench/sb_capture.h (the card started, the capture read back), sound/sound.h,
// input/timer.h, platform/dos.h, platform/machine.h, platform/mixer.h. Owns: no globals.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/sb_capture.h"
#include "input/timer.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/mixer.h"
#include "sound/sound.h"

namespace {

using vumo_bench::Capture;
using vumo_bench::kTimerHz;
using vumo_bench::ReadCapture;
using vumo_bench::WaitTicks;

constexpr double kPi = 3.14159265358979323846;
constexpr pc::Cycles kTickCycles = 238;
constexpr double kTickHz = static_cast<double>(pc::kPitHz) / kTickCycles;
constexpr int kWindow = 2048, kHop = 256;  // the spectrogram's
constexpr double kSignalLoHz = 40, kBandHz = kTickHz / 2, kImageHiHz = 24000;
constexpr double kFirstImageHiHz = kTickHz;
constexpr double kQuietDb = 30;           // windows this far below the loudest are not judged
constexpr int kTailMs = 60;               // judged after the effect's last sample: the filters ring out
constexpr int kChargedShot = 8;

// In-place radix-2 FFT of a power-of-two length.
void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2.0 * kPi / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> u(1.0, 0.0);
      for (size_t k = 0; k < len / 2; ++k, u *= w) {
        const std::complex<double> x = a[i + k], y = a[i + k + len / 2] * u;
        a[i + k] = x + y;
        a[i + k + len / 2] = x - y;
      }
    }
  }
}

double Db(double power_ratio) { return 10.0 * std::log10(power_ratio); }

// The image band against the signal in samples [from, to) of the capture; false if silent.
bool Judge(const Capture& w, size_t from, size_t to, const char* what) {
  std::vector<double> window(kWindow);
  for (int i = 0; i < kWindow; ++i) {  // 4-term Blackman-Harris: side lobes 92 dB down
    const double x = 2.0 * kPi * i / kWindow;
    window[static_cast<size_t>(i)] = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
  }
  struct Frame {
    double t_ms, signal, image, first;
  };
  std::vector<Frame> frames;
  std::vector<std::complex<double>> buf(kWindow);
  const double bin_hz = static_cast<double>(w.rate) / kWindow;
  for (long start = static_cast<long>(from) - kWindow / 2; start < static_cast<long>(to) - kWindow / 2; start += kHop) {
    for (int i = 0; i < kWindow; ++i) {
      const long k = start + i;
      const double v = k >= static_cast<long>(from) && k < static_cast<long>(to) ? w.pcm[static_cast<size_t>(k)] : 0.0;
      buf[static_cast<size_t>(i)] = v * window[static_cast<size_t>(i)];
    }
    Fft(buf);
    Frame f{(start + kWindow / 2 - static_cast<double>(from)) * 1000.0 / w.rate, 0, 0, 0};
    for (int k = 1; k < kWindow / 2; ++k) {
      const double hz = k * bin_hz, p = std::norm(buf[static_cast<size_t>(k)]);
      if (hz >= kSignalLoHz && hz < kBandHz) f.signal += p;
      if (hz >= kBandHz && hz <= kImageHiHz) f.image += p;
      if (hz >= kBandHz && hz < kFirstImageHiHz) f.first += p;
    }
    frames.push_back(f);
  }
  double signal = 0, image = 0, first = 0, loudest = 0;
  for (const Frame& f : frames) {
    signal += f.signal, image += f.image, first += f.first;
    loudest = std::max(loudest, f.signal);
  }
  if (loudest <= 0) {
    std::printf("%s: silent\n", what);
    return false;
  }
  const Frame* worst = nullptr;
  for (const Frame& f : frames)
    if (f.signal >= loudest * std::pow(10.0, -kQuietDb / 10) &&
        (!worst || f.signal * worst->image < worst->signal * f.image))
      worst = &f;
  std::printf("%s, %.0f ms judged in %zu windows:\n", what, (to - from) * 1000.0 / w.rate, frames.size());
  std::printf("  image band 2.5-24 kHz:  %6.1f dB below the signal (40 Hz-2.5 kHz)\n", Db(signal / image));
  std::printf("  first image 2.5-5 kHz:  %6.1f dB below the signal\n", Db(signal / first));
  std::printf("  worst window, at %5.1f ms: %6.1f dB (first image band %.1f dB)\n", worst->t_ms,
              Db(worst->signal / worst->image), Db(worst->signal / worst->first));
  return true;
}

// The effect alone on the headless machine's Sound Blaster, captured to dir/sound.wav; the
// samples of the capture it spans, to kTailMs after its last sample.
bool RenderEffect(const char* snd, int effect, const std::string& dir, size_t* from, size_t* to) {
  pc::Cycles first = 0, last = 0;
  if (!vumo_bench::StartSoundBlaster("bench_dac_images", snd, dir, [&](pc::Cycles when, uint8_t) {
        if (!first) first = when;
        last = when;
      }))
    return false;
  if (effect < 0 || effect >= TotalSounds) {
    std::fprintf(stderr, "bench_dac_images: no effect %d in %s\n", effect, snd);
    KillTimer();
    return false;
  }
  pc::Machine& m = pc::Machine::Get();
  WaitTicks(kTimerHz / 5);
  first = 0;  // the reset's and speaker's bytes are not the effect
  PlaySound(static_cast<char>(effect));
  while (!CurrentMonoWave.done) Halt();
  WaitTicks(kTimerHz / 2);
  KillTimer();
  m.host().Exiting(m);  // renders the rest and finishes the WAV file
  const double per_cycle = static_cast<double>(pc::Mixer::kDefaultRate) / pc::kPitHz;
  *from = static_cast<size_t>(static_cast<double>(first) * per_cycle);
  *to = static_cast<size_t>(static_cast<double>(last + kTickCycles) * per_cycle) + pc::Mixer::kDefaultRate * kTailMs / 1000;
  return true;
}

// A tone of frequency hz held step by step at the tick rate, through the mixer alone.
std::vector<int16_t> Tone(double hz, double seconds) {
  pc::Mixer m;
  const pc::Cycles end = static_cast<pc::Cycles>(seconds * pc::kPitHz);
  for (pc::Cycles t = 0; t < end; t += kTickCycles)
    m.Dac(t, static_cast<uint8_t>(std::lround(128 + 100 * std::sin(2 * kPi * hz * static_cast<double>(t) / pc::kPitHz))));
  m.RenderTo(end);
  std::vector<int16_t> s(m.available());
  m.Take(s.data(), s.size());
  return s;
}

// The Hann-windowed component at hz of samples [from, from + n): amplitude and phase.
std::complex<double> Component(const std::vector<int16_t>& s, size_t from, size_t n, double hz) {
  std::complex<double> sum = 0;
  double wsum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double win = 0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / static_cast<double>(n));
    const double t = static_cast<double>(from + i) / pc::Mixer::kDefaultRate;
    sum += s[from + i] * win * std::polar(1.0, -2 * kPi * hz * t);
    wsum += win;
  }
  return 2.0 * sum / wsum;
}

void Tones() {
  const size_t from = pc::Mixer::kDefaultRate / 2, n = pc::Mixer::kDefaultRate;  // 0.5 s settled, 1 s judged
  auto level = [&](double hz) { return std::abs(Component(Tone(hz, 1.6), from, n, hz)); };
  const double ref = level(300);
  std::printf("\ntones held at the tick rate (%.2f Hz), through the mixer:\n", kTickHz);
  std::printf("  %7s %9s %11s %11s %10s\n", "tone Hz", "level dB", "image -f dB", "image +f dB", "delay ms");
  for (double hz : {100.0, 300.0, 1000.0, 1500.0, 2000.0, 2200.0, 2300.0, 2400.0, 2450.0}) {
    const std::vector<int16_t> s = Tone(hz, 1.6);
    const double a = std::abs(Component(s, from, n, hz));
    const double lo = std::abs(Component(s, from, n, kTickHz - hz)), hi = std::abs(Component(s, from, n, kTickHz + hz));
    // Group delay: minus the phase's slope across 20 Hz; no step of a whole turn fits in it.
    const double dphi = std::arg(Component(Tone(hz + 10, 1.6), from, n, hz + 10) /
                                 Component(Tone(hz - 10, 1.6), from, n, hz - 10));
    std::printf("  %7.0f %9.2f %11.1f %11.1f %10.3f\n", hz, 20 * std::log10(a / ref), 20 * std::log10(a / lo),
                20 * std::log10(a / hi), -dphi / (2 * kPi * 20) * 1000);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--wav") == 0) {
    if (argc != 5) {
      std::fprintf(stderr, "usage: bench_dac_images --wav <capture.wav> <from ms> <to ms>\n");
      return 2;
    }
    const Capture w = ReadCapture(argv[2]);
    const double a = std::atof(argv[3]), b = std::atof(argv[4]);
    const size_t from = static_cast<size_t>(std::max(0.0, a) * w.rate / 1000);
    const size_t to = std::min(w.pcm.size(), static_cast<size_t>(std::max(0.0, b) * w.rate / 1000));
    if (w.pcm.empty() || from >= to) {
      std::fprintf(stderr, "bench_dac_images: %s is no 16-bit mono capture holding %s to %s ms\n", argv[2], argv[3],
                   argv[4]);
      return 1;
    }
    return Judge(w, from, to, argv[2]) ? 0 : 1;
  }
  const char* snd = argc > 1 ? argv[1] : VUMO_DATA_DIR "/vumo!.snd";
  const int effect = argc > 2 ? std::atoi(argv[2]) : kChargedShot;
  char dir[] = "/tmp/vumo-images-XXXXXX";
  if (!mkdtemp(dir)) {
    std::perror("mkdtemp");
    return 1;
  }
  size_t from = 0, to = 0;
  if (!RenderEffect(snd, effect, dir, &from, &to)) return 1;
  const std::string wav = std::string(dir) + "/sound.wav";
  const Capture w = ReadCapture(wav);
  if (w.pcm.size() < to || w.rate != pc::Mixer::kDefaultRate) {
    std::fprintf(stderr, "bench_dac_images: no whole capture in %s\n", wav.c_str());
    return 1;
  }
  const std::string what = "effect " + std::to_string(effect) + " on the Sound Blaster, from " + wav;
  if (!Judge(w, from, to, what.c_str())) return 1;
  Tones();
  return 0;
}
