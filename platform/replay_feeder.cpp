// The replay feeder: a recording's inputs to the machine at their Halts.
// Depends on: replay_feeder.h, machine.h. Owns: no globals.
#include "platform/replay_feeder.h"

#include <cstdio>

#include "platform/machine.h"

namespace pc {

void ReplayFeeder::CheckMarks(uint64_t halt, Cycles now) {
  // The recorded run began a frame at each mark's time during the mark's Halt: a replay at a
  // later Halt before that time, or at an earlier Halt after it, has gone another way (a
  // start that is not its run's, another program). One that has not got there waits.
  for (; next_mark_ < marks_.size() && !diverged_; ++next_mark_) {
    const RecordedMark& k = marks_[next_mark_];
    const bool astray = (halt > k.halt && now < k.when) || (halt < k.halt && now > k.when);
    if (astray) {
      diverged_ = true;
      std::fprintf(stderr,
                   "vumo: warning: the replay diverged: its run was at halt %llu at time %llu, the replay is at "
                   "halt %llu at time %llu\n",
                   static_cast<unsigned long long>(k.halt), static_cast<unsigned long long>(k.when),
                   static_cast<unsigned long long>(halt), static_cast<unsigned long long>(now));
    }
    if (astray || halt < k.halt || now < k.when) return;
  }
}

void ReplayFeeder::Feed(Machine& m) {
  const Cycles now = m.clock.now();
  CheckMarks(m.halts(), now);
  // An input is due at its Halt; one whose time has passed before the run reached its Halt
  // can never come where it was taken (a run that went another way, or a Halt no run
  // reaches): it is taken now, and the replay has diverged.
  for (; InputDue(m.halts(), now); ++next_) {
    const RecordedInput& e = inputs_[next_];
    if (!diverged_ && (e.halt != m.halts() || e.when != now)) {
      diverged_ = true;
      std::fprintf(stderr,
                   "vumo: warning: the replay diverged: input of halt %llu at time %llu came at halt %llu, time %llu\n",
                   static_cast<unsigned long long>(e.halt), static_cast<unsigned long long>(e.when),
                   static_cast<unsigned long long>(m.halts()), static_cast<unsigned long long>(now));
    }
    switch (e.kind) {
      case RecordedInput::Kind::kKeyDown: m.HostKey(e.key, true); break;
      case RecordedInput::Kind::kKeyUp: m.HostKey(e.key, false); break;
      case RecordedInput::Kind::kReleaseAll: m.HostReleaseAll(); break;
      case RecordedInput::Kind::kConsole: m.HostConsoleKey(e.ascii, e.scan); break;
      case RecordedInput::Kind::kBreak: m.HostBreak(); break;
    }
  }
}

Cycles ReplayFeeder::NextInput(const Machine& m) const {
  if (next_ < inputs_.size() && inputs_[next_].halt == m.halts()) return inputs_[next_].when;
  return kNoInput;
}

}  // namespace pc
