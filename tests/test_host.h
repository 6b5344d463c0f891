// A front end for machine-level tests: virtual clock, no window, no sound. A test puts key
// presses at chosen machine times and counts the pictures the machine presents; the
// fixture builds a fresh machine for every test, so dos.h calls reach it.
// Depends on: platform/machine.h, platform/host.h, GoogleTest. Owns: no globals.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/dos.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace vumo_test {

constexpr pc::Cycles kNever = std::numeric_limits<pc::Cycles>::max();

// One key change from the script: the machine takes it at the first Halt at or after when.
struct ScriptedKey {
  pc::Cycles when;
  pc::KeyCode key;
  bool down;
};

class TestHost : public pc::Host {
 public:
  bool real_clock() const override { return false; }
  void VideoMode(pc::Machine&, int mode) override { modes.push_back(mode); }
  void Present(pc::Machine& m) override { present_times.push_back(m.clock.now()); }
  bool wants_audio() const override { return false; }
  void Audio(pc::Machine&) override {}
  void Poll(pc::Machine& m) override {
    while (next_ < script_.size() && script_[next_].when <= m.clock.now()) {
      const ScriptedKey& k = script_[next_++];
      m.HostKey(k.key, k.down);
    }
  }
  pc::Cycles NextInput(const pc::Machine&) const override {
    return next_ < script_.size() ? script_[next_].when : kNever;
  }
  void WaitUntil(pc::Machine&, pc::Cycles) override {}
  void Exiting(pc::Machine&) override {}

  // Adds a key change at machine time when; changes at the same time keep their order.
  void KeyAt(pc::Cycles when, pc::KeyCode key, bool down) {
    ScriptedKey k{when, key, down};
    auto earlier = [](const ScriptedKey& a, const ScriptedKey& b) { return a.when < b.when; };
    auto from = script_.begin() + static_cast<std::ptrdiff_t>(next_);
    auto at = std::upper_bound(from, script_.end(), k, earlier);
    script_.insert(at, k);
  }
  // A press and its release, held for the given cycles.
  void TapAt(pc::Cycles when, pc::KeyCode key, pc::Cycles held = 1) {
    KeyAt(when, key, true);
    KeyAt(when + held, key, false);
  }
  bool script_done() const { return next_ == script_.size(); }

  std::vector<int> modes;                  // video modes the machine set, in order
  std::vector<pc::Cycles> present_times;   // machine time of every Present

 private:
  std::vector<ScriptedKey> script_;
  size_t next_ = 0;
};

// Builds a machine on a fresh TestHost, puts it in place of the current one and returns
// the host (owned by the machine).
inline TestHost& InstallMachine(const pc::MachineConfig& config = pc::MachineConfig{}) {
  auto host = std::make_unique<TestHost>();
  TestHost& h = *host;
  pc::Machine::Replace(std::make_unique<pc::Machine>(config, std::move(host)));
  return h;
}

inline pc::Machine& M() { return pc::Machine::Get(); }
inline pc::Cycles Now() { return pc::Machine::Get().clock.now(); }

constexpr uint64_t kHaltLimit = 10000000;  // a run that needs more Halts than this is stuck

// Halts until machine time reaches t; false (and a test failure) if the clock stops moving.
inline bool RunUntil(pc::Cycles t) {
  for (uint64_t n = 0; Now() < t; ++n) {
    if (n == kHaltLimit) {
      ADD_FAILURE() << "the clock stuck at " << Now() << " on the way to " << t;
      return false;
    }
    Halt();
  }
  return true;
}

// Busy-waits on the bus (reads of port 0x61) until machine time reaches t: time passes by
// bus cycles alone, as in a polling loop of the game's.
inline void SpinUntil(pc::Cycles t) {
  while (Now() < t) inp(0x61);
}

// Programs timer channel 0 as the game does: mode 2, low byte then high byte.
inline void ProgramTimer(uint16_t divisor) {
  outp(0x43, 0x34);
  outp(0x40, static_cast<uint8_t>(divisor & 0xFF));
  outp(0x40, static_cast<uint8_t>(divisor >> 8));
}

// Every test on a machine of its own; none is left behind for the next.
class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override { host_ = &InstallMachine(config()); }
  void TearDown() override { pc::Machine::Replace(nullptr); }
  virtual pc::MachineConfig config() const { return pc::MachineConfig{}; }
  TestHost& host() { return *host_; }

 private:
  TestHost* host_ = nullptr;
};

}  // namespace vumo_test
