// The machine's clock: virtual cycles, and their pacing against the host's steady clock.
// Depends on: clock.h. Owns: no globals.
#include "platform/clock.h"

namespace pc {

Clock::Clock(bool real) : real_(real), origin_(std::chrono::steady_clock::now()) {}

Cycles Clock::RealNow() const {
  if (!real_) return 0;
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now() - origin_).count();
  if (ns <= 0) return 0;
  return static_cast<Cycles>(static_cast<unsigned __int128>(ns) * kPitHz / 1000000000u);
}

std::chrono::steady_clock::time_point Clock::RealAt(Cycles t) const {
  return origin_ + std::chrono::nanoseconds(CyclesToNs(t));
}

void Clock::DropLag(Cycles max_lag) {
  if (!real_) return;
  Cycles real = RealNow();
  if (real > now_ + max_lag) {
    // Move the origin so that the host is exactly max_lag ahead again.
    origin_ += std::chrono::nanoseconds(CyclesToNs(real - now_ - max_lag));
    ++lag_drops_;
    host_seen_ = 0;  // host time moved back against machine time
  }
}

void Clock::Rebase(Cycles lead) {
  if (!real_) return;
  const Cycles behind = now_ > lead ? now_ - lead : 0;
  origin_ = std::chrono::steady_clock::now() - std::chrono::nanoseconds(CyclesToNs(behind));
  host_seen_ = 0;
}

}  // namespace pc
