// The net game's connection over UDP: one other machine through ENet, a reliable ordered
// channel and an unreliable one (a Transport). The host listens on its port
// and takes one player; anyone who comes after is a guest, a watcher or one to be turned
// away (by its hello, which the net game reads). Time-outs: connecting 5 s; a peer
// whose packets go unanswered is dropped by ENet after at most 5 s.
// Depends on: transport.h, ENet. Owns: ENet's initialisation (once, for the program).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/transport.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace pc::net {

constexpr uint16_t kDefaultPort = 7451;      // the host's UDP port unless VUMO_HOST names one
constexpr int kConnectTimeoutMs = 5000;      // a join that gets no answer gives up after this
constexpr int kPeerTimeoutMs = 5000;         // an unanswered peer is dropped after at most this
constexpr size_t kMaxGuests = 8;             // watchers at once (a host's)

class Link final : public Transport {
 public:
  ~Link() override;
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  static std::unique_ptr<Link> Listen(uint16_t port, std::string* error);
  //   a host on UDP port (all addresses), waiting for one player; null with why in *error
  static std::unique_ptr<Link> Connect(const std::string& address, uint16_t port, std::string* error);
  //   a join to address:port, connecting (the kConnected event says it is); null with why
  Event Service(int timeout_ms, std::vector<uint8_t>* message) override;
  //   as Transport's; a second player is turned away here
  bool connected() const override { return peer_ != nullptr; }
  void Send(const std::vector<uint8_t>& bytes, bool reliable = true) override;
  void Flush() override;
  uint32_t round_trip_ms() const override;
  //   ENet's smoothed round trip to the peer
  uint32_t round_trip_variance_ms() const override;
  void Close(int linger_ms) override;
  void set_max_message(size_t bytes) override { max_message_ = bytes; }
  bool NextGuestEvent(GuestEvent* e) override;
  void SendToGuest(uint32_t guest, const std::vector<uint8_t>& bytes) override;
  void DropGuest(uint32_t guest, int linger_ms) override;

 private:
  Link() = default;
  ENetPeer* Guest(uint32_t id) const;

  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  ENetPeer* next_peer_ = nullptr;  // one who connected during a Close
  size_t max_message_ = 65536;
  std::deque<GuestEvent> guest_events_;  // at most kMaxGuestEvents
  uint32_t next_guest_ = 1;
};

}  // namespace pc::net
