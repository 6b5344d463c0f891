// The reference for the CPU figures: a bare loop that sleeps until the next of 5013
// deadlines a second (clock_nanosleep on absolute times, as the machine sleeps) and does
// nothing else. It prints the share of one core it used.
//   bench_bare_wake [seconds] [wakes a second]     (defaults: 20, 5013)
// Depends on: POSIX clocks. Owns: nothing.
#include <sys/resource.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  const double rate = argc > 2 ? std::atof(argv[2]) : 1193181.0 / 238;
  if (!(seconds > 0) || !(rate > 0)) {
    std::fprintf(stderr, "usage: bench_bare_wake [seconds] [wakes a second]\n");
    return 2;
  }
  const int64_t start = NowNs();
  const double cpu0 = CpuSeconds();
  const auto wakes = static_cast<int64_t>(seconds * rate);
  for (int64_t n = 1; n <= wakes; ++n) {
    const int64_t t = start + static_cast<int64_t>(static_cast<double>(n) * 1e9 / rate);
    timespec ts{static_cast<time_t>(t / 1000000000), static_cast<long>(t % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
  }
  const double wall = static_cast<double>(NowNs() - start) / 1e9;
  const double cpu = CpuSeconds() - cpu0;
  std::printf("bare_wake: %lld wakes in %.2f s (%.0f a second): %.2f s of CPU, %.1f%% of one core\n",
              static_cast<long long>(wakes), wall, static_cast<double>(wakes) / wall, cpu, 100.0 * cpu / wall);
  return 0;
}
