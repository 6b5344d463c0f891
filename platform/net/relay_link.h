// The net game's connection through vumo-relay: a WebSocket to the relay (a RelayCarrier:
// libwebsockets' client in the program, the browser's WebSocket in the page), a room of it by
// its code, and the net game's messages as the relay's payloads (a Transport). Everything goes reliable and in order, also what the lockstep would send
// on an unreliable channel. The host asks for a room and gets its code; the joining
// player and the watchers give the code. The other side's round trip is taken as twice
// this side's to the relay, the relay being met half way: an echo to the relay every
// quarter second, one at a time, behind what this side sent (browsers send no WebSocket
// pings, so the page and the program time it the same way).
// Every byte from the relay is read as hostile: each message's size, kind, fields and its
// place (a welcome first and once, data only from a peer that came, peers only told to the
// host) are checked; one out of place ends the connection, named.
// This is the relay's protocol for both carriers: what is checked, queued and said is here.
// Depends on: transport.h, relay_carrier.h, relay_wire.h. Owns: no globals.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/net/relay_carrier.h"
#include "platform/net/transport.h"

namespace pc::net {

constexpr int kRelayOpenTimeoutMs = 5000;  // the relay's welcome comes within this, or no relay

bool RelaySetting(const char* name, std::string* host, uint16_t* port, std::string* error);
//   the setting name as the relay's HOST or HOST:PORT (the relay's own port without one;
//   absent or empty: true, nothing set); false with "NAME=value: takes ..." in *error
bool ParseRoomCode(const std::string& text, std::string* code);
//   a room code as a player types it, in either case, into the relay's capitals; false
//   when it is not one (4 to 8 of the code's letters)

class RelayLink final : public Transport {
 public:
  enum class Side { kHost, kJoin, kWatch };

  ~RelayLink() override;
  RelayLink(const RelayLink&) = delete;
  RelayLink& operator=(const RelayLink&) = delete;

  static std::unique_ptr<RelayLink> Open(Side side, const std::string& address, uint16_t port, const std::string& code,
                                         std::string* error, bool* refused);
  //   connects to the relay at address:port and waits up to kRelayOpenTimeoutMs for its
  //   welcome: a host's new room (room() is its code), or the room of code (a join or a
  //   watch: connected() at once, the host being there). Null with why in *error, and
  //   *refused true when the relay answered with a refusal (an unknown room, a full one)
  Event Service(int timeout_ms, std::vector<uint8_t>* message) override;
  bool connected() const override { return peer_here_; }
  void Send(const std::vector<uint8_t>& bytes, bool reliable = true) override;
  //   reliable either way (a WebSocket is); to the other player
  void Flush() override;
  uint32_t round_trip_ms() const override;
  uint32_t round_trip_variance_ms() const override;
  void Close(int linger_ms) override;
  //   what was queued goes, then the connection to the relay ends (a player's room with it;
  //   the joining side waits up to linger_ms for the host to go first)
  void set_max_message(size_t bytes) override { max_message_ = bytes; }
  bool NextGuestEvent(GuestEvent* e) override;
  void SendToGuest(uint32_t guest, const std::vector<uint8_t>& bytes) override;
  void DropGuest(uint32_t guest, int linger_ms) override;
  //   forgotten here, and the relay asked to let it go once what was sent to it has gone
  //   (its going is then not told as a lost guest)
  std::string room() const override { return code_; }
  std::string lost_why() const override { return why_; }

  using Clock = std::function<int64_t()>;  // microseconds, steadily on
  static std::unique_ptr<RelayLink> Unconnected(Side side, const std::string& code, Clock clock = {});
  //   a link with no relay behind it, which Feed gives the relay's messages (the fuzz
  //   target's and the tests' way in), on clock (the steady clock without one); Service
  //   then says what they made of it
  void Feed(const uint8_t* data, size_t size);
  //   one message as if the relay sent it, checked as every one is
  bool TakeSent(std::vector<uint8_t>* message);
  //   an Unconnected link's oldest message for the relay, not yet taken (the last
  //   kMaxSentKept at most); false: none
  static constexpr size_t kMaxSentKept = 64;

 private:
  RelayLink() = default;
  void ServiceOnce(int wait_ms);
  void Queue(std::vector<uint8_t> relay_message);
  bool Take(const uint8_t* data, size_t size, int64_t came_us);  // false: the relay broke its protocol (why_ says)
  void Lose(std::string why);                   // the connection is over, named
  int64_t Now() const;

  std::unique_ptr<RelayCarrier> carrier_;  // null: Unconnected
  Side side_ = Side::kHost;
  std::string code_;           // the room's
  std::string where_;          // the relay's address:port, for the words
  uint8_t my_id_ = 0;          // the relay's id of this side
  bool connected_due_ = false; // Service is yet to say the other player is here
  bool welcomed_ = false;      // the relay's welcome came
  bool peer_here_ = false;     // the other player is in the room
  bool gone_ = false;          // the connection is over (why_ says why)
  bool lost_told_ = false;     // Service has said so
  bool draining_ = false;      // closing: what is queued goes, and the host goes first
  bool closing_ = false;       // closing: the goodbye once the queue is empty
  std::string why_;
  bool refused_ = false;       // the relay's own refusal ended it
  std::deque<std::vector<uint8_t>> in_;   // the other player's messages, oldest first
  std::deque<GuestEvent> guest_events_;
  std::set<uint32_t> guests_;  // watchers in the room, by the relay's id
  std::set<uint32_t> seen_;    // every id that came (the relay never uses one twice)
  size_t max_message_ = 65536;
  int64_t last_sent_us_ = 0;
  Clock clock_;                       // empty: the steady clock
  std::deque<std::vector<uint8_t>> sent_;  // Unconnected: what went to the relay
  uint32_t next_token_ = 1;           // the next echo's
  uint32_t echo_token_ = 0;           // the echo awaited (0: none)
  int64_t echo_sent_us_ = 0;          // when it, or the last one, went
  bool echoed_once_ = false;          // an echo went at all
  double rtt_ms_ = 0, rtt_var_ms_ = 0;  // this side's to the relay, smoothed
  bool rtt_known_ = false;
};

}  // namespace pc::net
