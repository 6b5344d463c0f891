// The net game's connection: one other machine over ENet (UDP, with ENet's own reliable,
// ordered delivery), every message on one reliable channel. The host listens on its port
// and takes one player; a second one is turned away. Time-outs: connecting 5 s; a peer
// whose packets go unanswered is dropped by ENet after at most 5 s.
// Depends on: ENet. Owns: ENet's initialisation (once, for the program).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace pc::net {

constexpr uint16_t kDefaultPort = 7451;      // the host's UDP port unless VUMO_HOST names one
constexpr int kConnectTimeoutMs = 5000;      // a join that gets no answer gives up after this
constexpr int kPeerTimeoutMs = 5000;         // an unanswered peer is dropped after at most this

class Link {
 public:
  enum class Event { kNone, kConnected, kMessage, kLost };

  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  static std::unique_ptr<Link> Listen(uint16_t port, std::string* error);
  //   a host on UDP port (all addresses), waiting for one player; null with why in *error
  static std::unique_ptr<Link> Connect(const std::string& address, uint16_t port, std::string* error);
  //   a join to address:port, connecting (the kConnected event says it is); null with why
  Event Service(int timeout_ms, std::vector<uint8_t>* message);
  //   the next event, waiting up to timeout_ms for one: the peer connected, one of its
  //   messages (in *message; one longer than max_message is cut to that many bytes, and the
  //   reader refuses it), or the peer is gone; a second player is turned away here
  bool connected() const { return peer_ != nullptr; }
  //   a peer is connected
  void Send(const std::vector<uint8_t>& bytes, bool reliable = true);
  //   one message to the peer, sent at the next Service or Flush: reliable and in order, or
  //   on the unreliable channel (in order there, a late one dropped; it may overtake the
  //   reliable ones)
  void Flush();
  //   what is queued goes out now
  uint32_t round_trip_ms() const;
  //   ENet's smoothed round trip to the peer
  uint32_t round_trip_variance_ms() const;
  //   and how much it varies
  void Close(int linger_ms);
  //   says goodbye to the peer (what was sent first still goes), waiting up to linger_ms
  void set_max_message(size_t bytes) { max_message_ = bytes; }

 private:
  Link() = default;

  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  size_t max_message_ = 65536;
};

}  // namespace pc::net
