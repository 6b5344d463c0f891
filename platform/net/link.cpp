// The net game's connection over ENet: one peer, a reliable and an unreliable channel, ENet's time-outs set
// to give up on a silent peer within kPeerTimeoutMs.
// Depends on: link.h, ENet. Owns: ENet's initialisation (g_enet_ready).
#include "platform/net/link.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace pc::net {

namespace {

constexpr size_t kChannels = 2;  // 0 reliable, 1 unreliable
constexpr uint32_t kPingIntervalMs = 250;  // an idle peer is asked this often, so silence shows
constexpr uint32_t kTimeoutMinMs = 2000;   // ENet's time-out: a reliable packet unanswered ...
constexpr uint32_t kTimeoutLimit = 32;     // ... after this many tries and kTimeoutMinMs, or ...

bool g_enet_ready = false;

bool Ready(std::string* error) {
  if (g_enet_ready) return true;
  if (enet_initialize() != 0) {
    *error = "the network library could not start";
    return false;
  }
  std::atexit(enet_deinitialize);
  g_enet_ready = true;
  return true;
}

void SetTimeouts(ENetPeer* peer) {
  enet_peer_timeout(peer, kTimeoutLimit, kTimeoutMinMs, static_cast<uint32_t>(kPeerTimeoutMs));
  enet_peer_ping_interval(peer, kPingIntervalMs);
}

}  // namespace

Link::~Link() {
  if (host_) enet_host_destroy(host_);
}

std::unique_ptr<Link> Link::Listen(uint16_t port, std::string* error) {
  if (!Ready(error)) return nullptr;
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = port;
  std::unique_ptr<Link> link(new Link);
  // Room for the player and the watchers, and one more to be told the game is taken.
  link->host_ = enet_host_create(&address, 2 + kMaxGuests, kChannels, 0, 0);
  if (!link->host_) {
    *error = "cannot listen on UDP port " + std::to_string(port) + " (is another game using it?)";
    return nullptr;
  }
  return link;
}

std::unique_ptr<Link> Link::Connect(const std::string& name, uint16_t port, std::string* error) {
  if (!Ready(error)) return nullptr;
  ENetAddress address{};
  if (enet_address_set_host(&address, name.c_str()) != 0) {
    *error = "cannot find the address of " + name;
    return nullptr;
  }
  address.port = port;
  std::unique_ptr<Link> link(new Link);
  link->host_ = enet_host_create(nullptr, 1, kChannels, 0, 0);
  if (!link->host_) {
    *error = "cannot open a UDP socket";
    return nullptr;
  }
  ENetPeer* peer = enet_host_connect(link->host_, &address, kChannels, 0);
  if (!peer) {
    *error = "cannot start a connection to " + name;
    return nullptr;
  }
  SetTimeouts(peer);
  // Connecting gives up after kConnectTimeoutMs: ENet's time-outs count from the first try.
  return link;
}

namespace {
constexpr size_t kMaxGuestEvents = 4096;  // a guest's flood stops being kept past this
uint32_t GuestId(const ENetPeer* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p->data)); }
}  // namespace

Link::Event Link::Service(int timeout_ms, std::vector<uint8_t>* message) {
  ENetEvent e;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  auto guest = [&](GuestEvent::Kind kind, ENetPeer* p) {
    if (guest_events_.size() >= kMaxGuestEvents) return;
    GuestEvent g;
    g.kind = kind;
    g.guest = GuestId(p);
    if (kind == GuestEvent::Kind::kMessage)
      g.message.assign(e.packet->data, e.packet->data + std::min(e.packet->dataLength, max_message_ + 1));
    guest_events_.push_back(std::move(g));
  };
  if (!peer_ && next_peer_) {
    // One who came while the last one was being said goodbye to.
    peer_ = next_peer_;
    next_peer_ = nullptr;
    return Event::kConnected;
  }
  for (;;) {
    int left = static_cast<int>(std::max<int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count()));
    int got = enet_host_service(host_, &e, static_cast<uint32_t>(left));
    if (got <= 0) return Event::kNone;
    switch (e.type) {
      case ENET_EVENT_TYPE_CONNECT:
        if (peer_ && e.peer != peer_) {
          // Someone after the player: a guest, whose hello says what it wants.
          e.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(next_guest_++));
          SetTimeouts(e.peer);
          guest(GuestEvent::Kind::kCame, e.peer);
          break;
        }
        peer_ = e.peer;
        peer_->data = nullptr;
        SetTimeouts(peer_);
        return Event::kConnected;
      case ENET_EVENT_TYPE_RECEIVE:
        if (e.peer == peer_) {
          size_t n = std::min(e.packet->dataLength, max_message_ + 1);
          message->assign(e.packet->data, e.packet->data + n);
          enet_packet_destroy(e.packet);
          return Event::kMessage;
        }
        if (e.peer->data) guest(GuestEvent::Kind::kMessage, e.peer);
        enet_packet_destroy(e.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        if (e.peer == peer_ || (!peer_ && host_->peerCount == 1)) {
          peer_ = nullptr;
          return Event::kLost;
        }
        if (e.peer->data) guest(GuestEvent::Kind::kLost, e.peer);
        e.peer->data = nullptr;
        break;
      case ENET_EVENT_TYPE_NONE: break;
    }
    if (std::chrono::steady_clock::now() >= until) return Event::kNone;
  }
}

bool Link::NextGuestEvent(GuestEvent* e) {
  if (guest_events_.empty()) return false;
  *e = std::move(guest_events_.front());
  guest_events_.pop_front();
  return true;
}

ENetPeer* Link::Guest(uint32_t id) const {
  if (!host_ || id == 0) return nullptr;
  for (size_t i = 0; i < host_->peerCount; ++i) {
    ENetPeer* p = &host_->peers[i];
    if (p != peer_ && p->data && GuestId(p) == id && p->state == ENET_PEER_STATE_CONNECTED) return p;
  }
  return nullptr;
}

void Link::SendToGuest(uint32_t guest, const std::vector<uint8_t>& bytes) {
  ENetPeer* p = Guest(guest);
  if (!p) return;
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  if (packet && enet_peer_send(p, 0, packet) != 0) enet_packet_destroy(packet);
}

void Link::DropGuest(uint32_t guest, int) {
  // What was queued for it goes first; the watcher's own goodbye, or ENet's time-out, ends it.
  if (ENetPeer* p = Guest(guest)) {
    enet_peer_disconnect_later(p, 0);
    p->data = nullptr;
  }
}

void Link::Send(const std::vector<uint8_t>& bytes, bool reliable) {
  if (!peer_) return;
  ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (p && enet_peer_send(peer_, reliable ? 0 : 1, p) != 0) enet_packet_destroy(p);
}

void Link::Flush() {
  if (host_) enet_host_flush(host_);
}

uint32_t Link::round_trip_ms() const { return peer_ ? peer_->roundTripTime : 0; }

uint32_t Link::round_trip_variance_ms() const { return peer_ ? peer_->roundTripTimeVariance : 0; }

void Link::Close(int linger_ms) {
  if (!peer_) return;
  enet_peer_disconnect_later(peer_, 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(linger_ms);
  ENetEvent e;
  while (std::chrono::steady_clock::now() < until) {
    if (enet_host_service(host_, &e, 10) <= 0) continue;
    if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    if (e.type == ENET_EVENT_TYPE_CONNECT && e.peer != peer_ && !next_peer_) {
      e.peer->data = nullptr;
      SetTimeouts(e.peer);
      next_peer_ = e.peer;  // the next Service gives it
    }
    if (e.type == ENET_EVENT_TYPE_DISCONNECT && e.peer == next_peer_) next_peer_ = nullptr;
    if (e.type == ENET_EVENT_TYPE_DISCONNECT && e.peer == peer_) break;
  }
  peer_ = nullptr;
}

}  // namespace pc::net
