// What the net game's lockstep needs of a connection to the other machine: messages, each
// whole, reliable and in order or on a channel that may drop them, and the round trip for
// the input delay. Link (ENet, UDP) is the direct one; RelayLink goes through vumo-relay by
// a room code (a page's way too), and the lockstep is the same on both.
// Depends on: nothing. Owns: no globals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc::net {

class Transport {
 public:
  enum class Event { kNone, kConnected, kMessage, kLost };

  virtual ~Transport() = default;

  virtual Event Service(int timeout_ms, std::vector<uint8_t>* message) = 0;
  //   the next event, waiting up to timeout_ms for one: the peer connected, one of its
  //   messages (in *message; one longer than the largest set is cut to one byte past it, and
  //   the reader refuses it), or the peer is gone
  virtual bool connected() const = 0;
  //   a peer is connected
  virtual void Send(const std::vector<uint8_t>& bytes, bool reliable = true) = 0;
  //   one message to the peer, sent at the next Service or Flush: reliable and in order, or
  //   on the unreliable channel (in order there, a late one dropped; it may overtake the
  //   reliable ones)
  virtual void Flush() = 0;
  //   what is queued goes out now
  virtual uint32_t round_trip_ms() const = 0;
  //   the smoothed round trip to the peer
  virtual uint32_t round_trip_variance_ms() const = 0;
  //   and how much it varies
  virtual void Close(int linger_ms) = 0;
  //   says goodbye to the peer (what was sent first still goes), waiting up to linger_ms
  virtual void set_max_message(size_t bytes) = 0;
  //   the largest message taken whole
  virtual std::string room() const { return {}; }
  //   the room's code, for one through a relay (to show while the host waits); "" for none
  virtual std::string lost_why() const { return {}; }
  //   why the way through itself is gone (a relay's refusal, or the relay gone), once it
  //   is; "" while it stands, or when only the peer is gone

  // Watchers: machines that only follow the game, after the other player came (a host's;
  // a transport that takes none has none).
  struct GuestEvent {
    enum class Kind { kCame, kMessage, kLost } kind = Kind::kCame;
    uint32_t guest = 0;             // which one
    std::vector<uint8_t> message;   // kMessage: as Service's
  };
  virtual bool NextGuestEvent(GuestEvent*) { return false; }
  //   the next event of a watcher that Service came upon, oldest first; false: none
  virtual void SendToGuest(uint32_t, const std::vector<uint8_t>&) {}
  //   one message to a watcher, reliable and in order
  virtual void DropGuest(uint32_t, int) {}
  //   says goodbye to a watcher, what was sent first still going (the linger of Close)
};

}  // namespace pc::net
