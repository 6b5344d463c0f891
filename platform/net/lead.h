// How far ahead of this side the other player may legally be complete. The two machines
// Poll at the same slots (one game, the same inputs at the same Polls). A side passes the
// gate at a Poll only when the other has promised that Poll's slot, and then runs to its
// next Poll, where it promises that slot and its delay. Between two Polls the machine may
// run many slots (the game's start-up draws for some 45 slots without a Halt), so how far
// the other side may be complete is known only once this side has reached its own next Poll
// past what it had promised: a claim of "complete through T", made while this side had
// promised W, is checked at this side's first Poll b beyond W, and holds when T <= b plus
// the largest delay. Bounded: one claim per promise not yet passed (the delay's worth).
// Depends on: <cstdint>, <deque>. Owns: no globals.
#pragma once

#include <cstdint>
#include <deque>

namespace pc::net {

class PeerLead {
 public:
  explicit PeerLead(uint32_t max_delay) : max_delay_(max_delay) {}

  void Claimed(bool promised, uint32_t own_through, uint32_t peer_through) {
    const uint64_t w = promised ? uint64_t{own_through} : kNone;
    if (!claims_.empty() && claims_.back().promised == w) {
      if (peer_through > claims_.back().through) claims_.back().through = peer_through;
      return;
    }
    claims_.push_back({w, peer_through});
  }
  //   the other side said it is complete through peer_through while this side had promised
  //   its slots through own_through (promised false: nothing yet)

  bool AtPoll(uint32_t slot) {
    while (!claims_.empty() && (claims_.front().promised == kNone || claims_.front().promised < slot)) {
      if (uint64_t{claims_.front().through} > uint64_t{slot} + max_delay_) return false;
      claims_.pop_front();
    }
    return true;
  }
  //   this side's machine is at a Poll of slot: false when a claim it now can judge went
  //   further than any side playing this game could have been (the claim stays, refused)

 private:
  static constexpr uint64_t kNone = ~uint64_t{0} >> 1;  // nothing promised: judged at the first Poll
  struct Claim {
    uint64_t promised;
    uint32_t through;
  };
  uint32_t max_delay_;
  std::deque<Claim> claims_;
};

}  // namespace pc::net
