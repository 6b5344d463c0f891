// The sound's way through the machine and the SDL front end: from a Sound Blaster DAC write
// to its sample in the buffer the audio callback hands to the device. The real SDL front end
// runs in this process (its window on SDL's dummy video driver, its sound on whatever
// SDL_AUDIODRIVER names), paced on the real clock; a timer handler at the game's 5013 Hz
// writes the DAC as the game does, silence with a pulse every 100 ms, and stamps each
// pulse's first write in machine time and on the host's clock as the machine runs it (ahead
// of the host). The callback's tap finds the first sample of each pulse (half its height)
// and stamps the moment its buffer is handed over. Latency: that moment, plus the sample's
// place in its buffer (the device plays the buffer from its start on), less the host
// instant at which the write's machine time was due; and the same from the moment the
// machine ran the write (a key's sound, the machine's lead included).
//   bench_audio_latency [seconds]    (default 30; bench/audio_latency.sh runs it on a
//                                     device that keeps time)
// The device's own rate is measured too (samples handed over per host second): SDL's dummy
// driver takes about 50,600 a second for 48,000, so the ring runs dry there until the rate
// is known and its figures are the steering's. The wake-ups of each of the process's
// threads are counted after the first 3 s.
// Depends on: platform/dos.h, platform/machine.h, platform/sdl/sdl_host.h,
// platform/sdl/sdl_audio.h (its tap).
// Owns: the pulses' stamps and the tap's records.
#include <dirent.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_host.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kDivisor = 238;               // the game's timer rate, 5013 Hz
constexpr uint16_t kSbCommand = 0x22C;           // the card at 220H: DSP command port
constexpr int kPeriodTicks = 501;                // a pulse every 100 ms
constexpr int kPulseTicks = 25;                  // of 5 ms
constexpr uint8_t kSilence = 128, kPulse = 255;
constexpr int16_t kOnset = 11000;                // half the pulse's height at the output
constexpr int kMaxRecords = 1 << 16;             // callbacks the tap keeps

struct Callback {
  int64_t ns;      // steady clock when the buffer was handed over
  int32_t onset;   // index of a pulse's first sample in it, or -1
  uint32_t n;
  uint64_t underruns;  // the ring's, so far
};

std::array<Callback, kMaxRecords> g_callbacks;
std::atomic<int> g_count{0};
bool g_high = false;  // the tap's: the output is inside a pulse
int64_t g_opened_ns = 0;  // steady clock as the front end was started

// The q-quantile of v, q from 0 to 1 (nearest rank below).
double Percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

std::vector<pc::Cycles> g_pulses;  // machine time of each pulse's first write
std::vector<int64_t> g_pulses_run;   // steady clock when the machine ran it (it runs ahead)
int g_tick = 0;
InterruptHandler g_old = nullptr;
uint32_t g_acc = 0;

// Each thread of this process by name, with its voluntary context switches (its wake-ups).
std::map<std::string, uint64_t> WakeUps() {
  std::map<std::string, uint64_t> by_name;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return by_name;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::FILE* f = std::fopen((std::string("/proc/self/task/") + e->d_name + "/status").c_str(), "r");
    if (!f) continue;
    char line[256];
    std::string name;
    while (std::fgets(line, sizeof line, f)) {
      unsigned long long n = 0;
      if (std::strncmp(line, "Name:", 5) == 0) {
        name = line + 5;
        name.erase(0, name.find_first_not_of(" \t"));
        name.erase(name.find_last_not_of(" \t\n") + 1);
      } else if (std::sscanf(line, "voluntary_ctxt_switches: %llu", &n) == 1) {
        by_name[name] += n;
      }
    }
    std::fclose(f);
  }
  closedir(dir);
  return by_name;
}

void Tap(const int16_t* out, size_t n, uint64_t underruns) {
  int32_t onset = -1;
  for (size_t i = 0; i < n; ++i) {
    if (!g_high && out[i] >= kOnset) {
      g_high = true;
      if (onset < 0) onset = static_cast<int32_t>(i);
    } else if (g_high && out[i] < kOnset / 4) {
      g_high = false;
    }
  }
  int k = g_count.load(std::memory_order_relaxed);
  if (k >= kMaxRecords) return;
  g_callbacks[static_cast<size_t>(k)] = {Clock::now().time_since_epoch().count(), onset, static_cast<uint32_t>(n), underruns};
  g_count.store(k + 1, std::memory_order_release);
}

void Tick() {
  const int phase = g_tick++ % kPeriodTicks;
  if (phase == 0) {
    g_pulses.push_back(pc::Machine::Get().clock.now());
    g_pulses_run.push_back(Clock::now().time_since_epoch().count());
  }
  outp(kSbCommand, 0x10);
  outp(kSbCommand, phase < kPulseTicks ? kPulse : kSilence);
  g_acc += kDivisor;
  if (g_acc >= 65536) {
    g_acc -= 65536;
    chain_intr(g_old);
  } else {
    outp(0x20, 0x20);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
  if (!(seconds > 1)) {
    std::fprintf(stderr, "usage: bench_audio_latency [seconds]\n");
    return 2;
  }
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("VUMO_VERBOSE", "1", 1);
  unsetenv("VUMO_SB");
  pc::SdlAudio::set_tap(&Tap);
  g_opened_ns = Clock::now().time_since_epoch().count();
  pc::Machine::PowerOn(pc::CreateSdlHost());
  pc::Machine& m = pc::Machine::Get();
  SetVideoMode(0x13);
  // The DSP's speaker on, as the game turns it on, then the timer at the game's rate.
  outp(kSbCommand, 0xD1);
  g_pulses.reserve(static_cast<size_t>(seconds * 10 + 10));
  g_pulses_run.reserve(g_pulses.capacity());
  g_old = getvect(8);
  setvect(8, &Tick);
  outp(0x43, 0x34);
  outp(0x40, kDivisor & 0xFF);
  outp(0x40, kDivisor >> 8);
  const auto start = Clock::now();
  const int first_callback = g_count.load(std::memory_order_acquire);
  std::map<std::string, uint64_t> wakes_before;
  bool wakes_counted = false;
  while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
    Halt();
    if (!wakes_counted && Clock::now() - start > std::chrono::seconds(3)) {
      wakes_before = WakeUps();  // once a sound server's stream has started
      wakes_counted = true;
    }
  }
  const auto end = Clock::now();
  const std::map<std::string, uint64_t> wakes_after = WakeUps();
  outp(0x43, 0x34);
  outp(0x40, 0);
  outp(0x40, 0);
  setvect(8, g_old);

  // Each pulse against the first onset handed over after its write was due, within the
  // pulse's period (a pulse lost to a stall or a dry ring has none). The device's first
  // second, in which it starts and the ring primes, is left out: a sound server's stream
  // calls once, then not for a second or two, and then plays (from the first callback
  // after the last gap of 100 ms or more in the first 5 s).
  const int count = g_count.load(std::memory_order_acquire);
  int64_t plays_from = count > 0 ? g_callbacks[0].ns : 0;
  for (int k = 1; k < count && g_callbacks[static_cast<size_t>(k)].ns < plays_from + 5000000000; ++k)
    if (g_callbacks[static_cast<size_t>(k)].ns - g_callbacks[static_cast<size_t>(k - 1)].ns >= 100000000)
      plays_from = g_callbacks[static_cast<size_t>(k)].ns;
  const int64_t settled = std::max((start + std::chrono::seconds(1)).time_since_epoch().count(), plays_from + 1000000000);
  constexpr int64_t kEarly = 40000000;  // a buffer handed this long before its onset was due is looked at
  const int64_t window = static_cast<int64_t>(kPeriodTicks) * 238 * 1000000000 / 1193181 * 9 / 10;
  std::vector<double> latency;  // to the onset sample's place in its buffer
  std::vector<double> at_starts;  // to the buffer's start
  std::vector<std::pair<int64_t, double>> timed;  // each latency with its pulse's due time
  size_t counted = 0;
  // The device's rate and the ring's underruns, once it settled.
  uint64_t handed = 0, underruns_before = 0, underruns_after = 0;
  int64_t first_settled = 0, last_settled = 0;
  for (int k = first_callback; k < count; ++k) {
    const Callback& cb = g_callbacks[static_cast<size_t>(k)];
    if (cb.ns < settled) {
      underruns_before = cb.underruns;
      continue;
    }
    if (!first_settled) first_settled = cb.ns;
    else handed += cb.n;
    last_settled = cb.ns;
    underruns_after = cb.underruns;
  }
  int c = first_callback;
  std::vector<double> from_run;  // from the moment the machine ran the write
  for (size_t p = 0; p < g_pulses.size(); ++p) {
    const int64_t due = m.clock.RealAt(g_pulses[p]).time_since_epoch().count();
    if (due < settled) continue;
    ++counted;
    // The machine runs ahead of the host: a buffer may go out before all of it is due.
    while (c < count && g_callbacks[static_cast<size_t>(c)].ns < due - kEarly) ++c;
    int k = c;
    while (k < count && g_callbacks[static_cast<size_t>(k)].onset < 0 && g_callbacks[static_cast<size_t>(k)].ns < due + window) ++k;
    if (k < count && g_callbacks[static_cast<size_t>(k)].onset >= 0 && g_callbacks[static_cast<size_t>(k)].ns < due + window)
    {
      // The onset sample goes out its place in the buffer after the buffer's first sample.
      const Callback& cb = g_callbacks[static_cast<size_t>(k)];
      const double at_start = static_cast<double>(cb.ns - due) / 1e6;
      at_starts.push_back(at_start);
      latency.push_back(at_start + 1000.0 * cb.onset / pc::SdlAudio::kRate);
      from_run.push_back(latency.back() + static_cast<double>(due - g_pulses_run[p]) / 1e6);
      timed.emplace_back(due, latency.back());
    }
  }
  const double host_s = std::chrono::duration<double>(end - start).count();
  std::printf("the sound's way, DAC write to its sample handed to the device, %.0f s\n", host_s);
  if (count > 0)
    std::printf("  device start: its first callback %.1f ms after the front end started, playing from %.1f ms; counted from %.1f ms\n",
                static_cast<double>(g_callbacks[0].ns - g_opened_ns) / 1e6, static_cast<double>(plays_from - g_opened_ns) / 1e6,
                static_cast<double>(settled - g_opened_ns) / 1e6);
  const double settled_s = static_cast<double>(last_settled - first_settled) / 1e9;
  std::printf("  device, after its first second: %llu samples handed over in %.2f s: %.0f a second (nominal 48000)\n",
              static_cast<unsigned long long>(handed), settled_s, settled_s > 0 ? static_cast<double>(handed) / settled_s : 0.0);
  std::printf("  ring underruns: %llu before, %llu after it",
              static_cast<unsigned long long>(underruns_before), static_cast<unsigned long long>(underruns_after - underruns_before));
  for (int k = first_callback + 1; k < count; ++k) {
    const Callback& cb = g_callbacks[static_cast<size_t>(k)];
    if (cb.ns >= settled && cb.underruns != g_callbacks[static_cast<size_t>(k - 1)].underruns)
      std::printf("%s%.2f s (%.2f ms after the callback before)", cb.underruns == underruns_before + 1 ? ": at " : ", ",
                  static_cast<double>(cb.ns - start.time_since_epoch().count()) / 1e9,
                  static_cast<double>(cb.ns - g_callbacks[static_cast<size_t>(k - 1)].ns) / 1e6);
  }
  std::printf("\n");
  std::vector<double> gaps;
  for (int k = first_callback + 1; k < count; ++k)
    if (g_callbacks[static_cast<size_t>(k - 1)].ns >= settled)
    gaps.push_back(static_cast<double>(g_callbacks[static_cast<size_t>(k)].ns - g_callbacks[static_cast<size_t>(k - 1)].ns) / 1e6);
  if (!gaps.empty())
    std::printf("  callbacks after it: %zu, every %.2f ms (median), p1 %.2f, p99 %.2f, max %.2f ms\n", gaps.size() + 1,
                Percentile(gaps, 0.5), Percentile(gaps, 0.01), Percentile(gaps, 0.99), Percentile(gaps, 1.0));
  if (latency.empty()) {
    std::printf("  no pulse came through\n");
    return 1;
  }
  std::printf("  %zu pulses of %zu: latency median %.2f ms, p99 %.2f ms, min %.2f, max %.2f ms\n", latency.size(),
              counted, Percentile(latency, 0.5), Percentile(latency, 0.99), Percentile(latency, 0.0),
              Percentile(latency, 1.0));
  // A key taken at a wake of the game's thread is in the machine's input from then on: its
  // sound, at the soonest, is a write the machine runs right after.
  std::printf("  from the moment the machine ran the write (a key's sound after its wake): min %.2f ms, median %.2f, p99 %.2f\n",
              Percentile(from_run, 0.0), Percentile(from_run, 0.5), Percentile(from_run, 0.99));
  std::printf("  to the start of the onset's buffer: median %.2f ms, p99 %.2f ms, max %.2f ms\n", Percentile(at_starts, 0.5),
              Percentile(at_starts, 0.99), Percentile(at_starts, 1.0));
  // The same ten seconds at a time: a device or a ring still settling shows here.
  for (int64_t from = settled; !timed.empty() && from < timed.back().first; from += 10000000000) {
    std::vector<double> part;
    for (const auto& [due, ms] : timed)
      if (due >= from && due < from + 10000000000) part.push_back(ms);
    if (part.empty()) continue;
    std::printf("    from %4.0f s: median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                static_cast<double>(from - start.time_since_epoch().count()) / 1e9, Percentile(part, 0.5),
                Percentile(part, 0.99), Percentile(part, 1.0));
  }
  if (wakes_counted) {
    std::printf("  wake-ups a second after the first 3 s, by thread:");
    const double span = host_s - 3;
    for (const auto& [name, n] : wakes_after)
      std::printf(" %s %.0f", name.c_str(), static_cast<double>(n - wakes_before[name]) / span);
    std::printf("\n");
  }
  std::printf("  (targets: median at most 10 ms, p99 at most 12 ms, no underruns after the device's first second on a device that keeps time)\n");
  std::fflush(stdout);
  return 0;  // the front end's exit prints the audio statistics (underruns) on stderr
}
