// A program that waits on the timer the way the game does, on the real clock: the timer
// reprogrammed to 5013 ticks a second, a handler counting them and chaining the system's
// clock, the main line halting until a count is reached. It reports the CPU it used and
// how far the ticks delivered stray from elapsed host time x 1193181 / 238.
//   bench_timer [seconds]       (default 20)
// Depends on: platform/dos.h, the headless front end on the real clock. Owns: its counters.
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/dos.h"
#include "platform/headless/headless_host.h"
#include "platform/machine.h"

namespace {

constexpr uint16_t kDivisor = 238;
constexpr double kRate = 1193181.0 / kDivisor;

volatile uint32_t g_ticks = 0;
uint32_t g_acc = 0;
InterruptHandler g_old = nullptr;

void Tick() {
  ++g_ticks;
  g_acc += kDivisor;
  if (g_acc >= 65536) {
    g_acc -= 65536;
    chain_intr(g_old);
  } else {
    outp(0x20, 0x20);
  }
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("VUMO_REALTIME", "1", 1);
  double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  if (!(seconds > 0)) {
    std::fprintf(stderr, "usage: bench_timer [seconds]\n");
    return 2;
  }
  pc::Machine::PowerOn(pc::CreateHeadlessHost());
  g_old = getvect(8);
  setvect(8, &Tick);
  outp(0x43, 0x34);
  outp(0x40, kDivisor & 0xFF);
  outp(0x40, kDivisor >> 8);
  // The count runs from the moment the high byte was written.
  auto start = std::chrono::steady_clock::now();
  uint32_t start_ticks = g_ticks;
  double cpu0 = CpuSeconds();

  double worst = 0;
  uint32_t target = start_ticks + static_cast<uint32_t>(seconds * kRate);
  uint32_t next_check = start_ticks + static_cast<uint32_t>(kRate);
  while (g_ticks < target) {
    Halt();
    if (g_ticks >= next_check) {
      double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      double stray = (g_ticks - start_ticks) - elapsed * kRate;
      if (std::fabs(stray) > std::fabs(worst)) worst = stray;
      next_check += static_cast<uint32_t>(kRate);
    }
  }
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu = CpuSeconds() - cpu0;
  uint32_t ticks = g_ticks - start_ticks;
  std::printf("ticks %u in %.3f s host time (expected %.1f): off by %+.2f ticks at the end\n", ticks,
              elapsed, elapsed * kRate, ticks - elapsed * kRate);
  std::printf("worst stray at the once-a-second checks: %+.2f ticks\n", worst);
  std::printf("cpu %.3f s = %.2f%% of one core\n", cpu, 100.0 * cpu / elapsed);
  std::printf("bios ticks %u\n", biostime());
  outp(0x43, 0x34);
  outp(0x40, 0);
  outp(0x40, 0);
  setvect(8, g_old);
  return 0;
}
