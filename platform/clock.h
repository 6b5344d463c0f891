// The machine's clock, counted in cycles of the timer chip's 1193181 Hz input: the one
// time base of every device. Virtual time advances only by bus time and by Halt's jumps;
// on the real clock it is also paced against the host's steady clock.
// Depends on: <chrono>. Owns: no globals.
#pragma once

#include <chrono>
#include <cstdint>

namespace pc {

using Cycles = uint64_t;
constexpr Cycles kPitHz = 1193181;  // the PIT's input clock, cycles per second

// Whole cycles in ms milliseconds, rounded down.
constexpr Cycles MsToCycles(uint64_t ms) { return ms * kPitHz / 1000; }
// Cycles as nanoseconds, rounded down.
constexpr uint64_t CyclesToNs(Cycles c) {
  return static_cast<uint64_t>(static_cast<unsigned __int128>(c) * 1000000000u / kPitHz);
}

class Clock {
 public:
  // real: paced against the host's steady clock; otherwise purely virtual.
  explicit Clock(bool real = false);

  Cycles now() const { return now_; }
  //   machine time since power-on
  void Advance(Cycles n) { now_ += n; }
  //   bus time or any other work the machine charges
  void JumpTo(Cycles t) { if (t > now_) now_ = t; }
  //   Halt's jump to the next event; never backwards
  bool real() const { return real_; }
  //   true when paced against the host
  Cycles RealNow() const;
  //   host time since power-on, in cycles (0 on the virtual clock)
  bool AheadOfHost(Cycles lead) {
    if (!real_ || now_ <= host_seen_ + lead) return false;
    host_seen_ = RealNow();  // the host's clock is read only once machine time passes the last reading
    return now_ > host_seen_ + lead;
  }
  //   true when machine time runs more than lead ahead of the host (never on the virtual clock)
  std::chrono::steady_clock::time_point RealAt(Cycles t) const;
  //   the host instant at which machine time t is due
  void DropLag(Cycles max_lag);
  //   when the host ran more than max_lag ahead of machine time (a stall of the host),
  //   forgets the excess instead of catching it up in a burst; returns nothing
  void Rebase(Cycles lead);
  //   machine time is taken to be lead ahead of the host's from here (a machine that ran
  //   ahead of the host on purpose, catching up with a game, paces afresh from now)
  uint64_t lag_drops() const { return lag_drops_; }
  //   how often DropLag forgot time

 private:
  bool real_;
  Cycles now_ = 0;
  std::chrono::steady_clock::time_point origin_;
  uint64_t lag_drops_ = 0;
  Cycles host_seen_ = 0;  // RealNow at its last reading by AheadOfHost, 0 after DropLag
};

}  // namespace pc
