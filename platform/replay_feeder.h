// Hands a read recording back to the machine: each input at the Halt that took it in the
// recorded run, so a replay takes it at the same point of the program. The headless front
// end and the page replay through it.
// Depends on: recording.h (the inputs and marks), machine.h (in the .cpp). Owns: no globals.
#pragma once

#include <limits>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/recording.h"

namespace pc {

class Machine;

// Hands a recording's inputs back to the machine at the Halts that took them, so a replay
// takes each at the same point of the program as the recorded run did.
class ReplayFeeder {
 public:
  static constexpr Cycles kNoInput = std::numeric_limits<Cycles>::max();  // NextInput: none at this Halt

  ReplayFeeder() = default;
  explicit ReplayFeeder(std::vector<RecordedInput> inputs) : inputs_(std::move(inputs)) {}
  explicit ReplayFeeder(const Recording& r) : inputs_(r.inputs), marks_(r.marks) {}
  //   the inputs to feed, and the marks that the replay checks its course against

  void Feed(Machine& m);
  //   at a Poll: the inputs recorded at this Halt or before it, or at a time already passed,
  //   to the machine; the first one that comes at another Halt or time than it was taken at,
  //   or a Halt and time that cannot be where the recorded run was at a mark (a later Halt
  //   before the mark's time, an earlier one after it), warns once on stderr that the
  //   replay diverged
  bool diverged() const { return diverged_; }
  //   the warning was given
  bool Due(uint64_t halts, Cycles now) const { return InputDue(halts, now) || MarkDue(halts, now); }
  //   true when Feed, at Halt number halts and machine time now, has an input to hand over
  //   or a mark to check the replay's course against
  Cycles NextInput(const Machine& m) const;
  //   the time of the next input when it was taken at the machine's current Halt (the Halt
  //   stops there for it, as the recorded run's did), else kNoInput
  bool done() const { return next_ == inputs_.size(); }
  //   every input was fed
  Cycles next_when() const { return done() ? kNoInput : inputs_[next_].when; }
  //   the machine time of the next input to feed, or kNoInput

 private:
  bool InputDue(uint64_t halts, Cycles now) const {
    return next_ < inputs_.size() && (inputs_[next_].halt <= halts || inputs_[next_].when < now);
  }
  bool MarkDue(uint64_t halts, Cycles now) const {
    return !diverged_ && next_mark_ < marks_.size() && (marks_[next_mark_].halt <= halts || marks_[next_mark_].when <= now);
  }
  void CheckMarks(uint64_t halt, Cycles now);

  std::vector<RecordedInput> inputs_;  // in the order taken
  std::vector<RecordedMark> marks_;    // in order
  size_t next_ = 0;                    // the next one to feed
  size_t next_mark_ = 0;               // the first mark not yet passed
  bool diverged_ = false;              // the warning was given
};

}  // namespace pc
