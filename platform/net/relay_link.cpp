// The net game's connection through vumo-relay: the relay's protocol over a carrier, serviced
// only from the link's calls (no thread of its own).
// Depends on: relay_link.h, relay_carrier.h, relay_wire.h, net_host.h (an address's form),
// settings.h. Owns: no globals.
#include "platform/net/relay_link.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/net/net_host.h"
#include "platform/net/relay_wire.h"
#include "platform/settings.h"

namespace pc::net {

namespace {

constexpr int64_t kKeepAliveUs = 2'000'000;    // a side that sent nothing this long says it is there
constexpr size_t kMaxGuestEvents = 4096;       // a watcher's flood stops being kept past this
constexpr int64_t kCloseUs = 100'000;          // this side's own goodbye to the relay, at most
constexpr size_t kMaxQueued = 16384;           // messages waiting, either way: past this the relay is stuck or floods
constexpr int64_t kEchoEveryUs = 250'000;      // an echo times the way to the relay and back this often, at most

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The relay's refusal, in the window's words.
std::string Refusal(const relay::RelayMessage& m, const std::string& code, uint8_t me) {
  using relay::Why;
  switch (m.why) {
    case Why::kUnknownRoom: return "the relay has no room " + code;
    case Why::kRoomFull: return "room " + code + " is full";
    case Why::kRelayFull: return "the relay is full: it has all the rooms it takes";
    case Why::kWrongRelay: return "room " + code + " is on another relay";
    case Why::kShutdown: return "the relay is stopping";
    case Why::kNobodyJoined: return "nobody joined room " + code;
    case Why::kVersion: return "the relay speaks another relay protocol (" + m.text + ")";
    case Why::kSilent:
      return m.who == me ? "the relay heard nothing from this side" : "the relay heard nothing from the other side";
    default: return "the relay closed the connection (" + m.text + ")";
  }
}

}  // namespace

bool RelaySetting(const char* name, std::string* host, uint16_t* port, std::string* error) {
  if (!SettingGiven(name)) return true;
  const std::string text = std::getenv(name);
  if (ParseJoinAddress(text, host, port)) {
    if (text.find(':') == std::string::npos) *port = relay::kDefaultPort;
    return true;
  }
  *error = std::string(name) + "=" + text + ": takes the relay's HOST or HOST:PORT (a name or address, a port from 1 to 65535)";
  return false;
}

bool ParseRoomCode(const std::string& text, std::string* code) {
  std::string c = text;
  for (char& ch : c) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (!relay::ValidCode(c)) return false;
  *code = c;
  return true;
}

RelayLink::~RelayLink() = default;

std::unique_ptr<RelayLink> RelayLink::Open(Side side, const std::string& address, uint16_t port,
                                           const std::string& code, std::string* error, bool* refused) {
  *refused = false;
  std::unique_ptr<RelayLink> link(new RelayLink);
  link->side_ = side;
  link->code_ = side == Side::kHost ? "" : code;
  link->where_ = address + ":" + std::to_string(port);
  // A proxy before several relays routes by the path: "/" for a host, "/CODE" for the rest.
  link->carrier_ = ConnectRelayCarrier(address, port, "/" + link->code_, error);
  if (!link->carrier_) return nullptr;
  const relay::Role role = side == Side::kHost ? relay::Role::kHost
                           : side == Side::kJoin ? relay::Role::kPlayer : relay::Role::kSpectator;
  link->Queue(relay::Hello(role, link->code_));
  const int64_t until = NowUs() + int64_t{kRelayOpenTimeoutMs} * 1000;
  while (!link->welcomed_ && !link->gone_ && NowUs() < until) link->ServiceOnce(50);
  if (link->gone_ || !link->welcomed_) {
    *error = link->gone_ ? link->why_ : "no answer from the relay at " + link->where_ + " within 5 s";
    *refused = link->refused_;
    return nullptr;
  }
  return link;
}

std::unique_ptr<RelayLink> RelayLink::Unconnected(Side side, const std::string& code, Clock clock) {
  std::unique_ptr<RelayLink> link(new RelayLink);
  link->side_ = side;
  link->code_ = side == Side::kHost ? "" : code;
  link->clock_ = std::move(clock);
  return link;
}

int64_t RelayLink::Now() const { return clock_ ? clock_() : NowUs(); }

bool RelayLink::TakeSent(std::vector<uint8_t>* message) {
  if (sent_.empty()) return false;
  *message = std::move(sent_.front());
  sent_.pop_front();
  return true;
}

void RelayLink::Feed(const uint8_t* data, size_t size) {
  if (gone_) return;  // the connection would be closed: nothing more comes
  if (size > relay::kMaxMessage) return Lose("the relay sent a bad message (over 8194 bytes)");
  Take(data, size, Now());
}

void RelayLink::ServiceOnce(int wait_ms) {
  const int64_t now = Now();
  if (welcomed_ && !gone_ && !closing_ && !draining_) {
    // One echo at a time: over a slow relay the next waits for its answer.
    if (echo_token_ == 0 && (!echoed_once_ || now - echo_sent_us_ >= kEchoEveryUs)) {
      echo_token_ = next_token_++;
      if (next_token_ == 0) next_token_ = 1;
      echo_sent_us_ = now;
      echoed_once_ = true;
      Queue(relay::Echo(echo_token_));
    } else if (now - last_sent_us_ >= kKeepAliveUs) {
      Queue(relay::Ping());
    }
  }
  if (!carrier_) return;
  carrier_->Wait(wait_ms);
  // What came is read in order, up to the first message out of place; then, if the
  // connection is over, why.
  std::vector<uint8_t> m;
  int64_t waited_us = 0;
  while (!gone_ && carrier_->Receive(&m, &waited_us)) Take(m.data(), m.size(), Now() - waited_us);
  if (!gone_ && carrier_->gone()) Lose(carrier_->why());
}

void RelayLink::Queue(std::vector<uint8_t> bytes) {
  if (gone_ || closing_ || draining_) return;
  if (carrier_ && carrier_->queued() >= kMaxQueued) return Lose("the relay takes nothing more from this side");
  if (carrier_) {
    carrier_->Send(bytes);
  } else {
    if (sent_.size() >= kMaxSentKept) sent_.pop_front();
    sent_.push_back(std::move(bytes));
  }
  last_sent_us_ = Now();
}

void RelayLink::Lose(std::string why) {
  if (gone_) return;
  gone_ = true;
  peer_here_ = false;
  if (why_.empty()) why_ = std::move(why);
  for (uint32_t g : guests_) {
    GuestEvent e;
    e.kind = GuestEvent::Kind::kLost;
    e.guest = g;
    if (guest_events_.size() < kMaxGuestEvents) guest_events_.push_back(std::move(e));
  }
  guests_.clear();
  if (carrier_ && !carrier_->gone()) carrier_->Drop();
}

bool RelayLink::Take(const uint8_t* data, size_t size, int64_t came_us) {
  relay::RelayMessage m;
  std::string error;
  auto bad = [&](const std::string& what) {
    Lose("the relay sent a bad message (" + what + ")");
    return false;
  };
  if (!relay::ReadRelayMessage(data, size, &m, &error)) return bad(error);
  const uint8_t me = side_ == Side::kHost ? relay::kHostId : side_ == Side::kJoin ? relay::kPlayerId : my_id_;
  if (m.kind == relay::RelayKind::kClosed) {
    // The other player's going is the net game's "lost": its own words say it.
    const bool peer_left = m.why == relay::Why::kLeft && m.who != me && welcomed_;
    refused_ = !welcomed_;
    Lose(peer_left ? "" : Refusal(m, code_, me));
    return false;
  }
  if (!welcomed_) {
    if (m.kind != relay::RelayKind::kWelcome) return bad("something before its welcome");
    const relay::Role want = side_ == Side::kHost ? relay::Role::kHost
                             : side_ == Side::kJoin ? relay::Role::kPlayer : relay::Role::kSpectator;
    if (m.version != relay::kVersion) return bad("a welcome of relay protocol " + std::to_string(m.version));
    if (m.role != want) return bad("a welcome of another role");
    const bool id_ok = side_ == Side::kHost ? m.id == relay::kHostId
                       : side_ == Side::kJoin ? m.id == relay::kPlayerId
                                              : m.id >= relay::kFirstSpectatorId && m.id != relay::kNobody;
    if (!id_ok) return bad("a welcome with an id out of its range");
    if (side_ != Side::kHost && m.code != code_) return bad("a welcome to another room");
    welcomed_ = true;
    code_ = m.code;
    my_id_ = m.id;
    if (side_ != Side::kHost) {
      peer_here_ = true;  // the host opened the room: it is there
      connected_due_ = true;
    }
    return true;
  }
  switch (m.kind) {
    case relay::RelayKind::kWelcome: return bad("a second welcome");
    case relay::RelayKind::kEchoed: {
      if (echo_token_ == 0 || m.token != echo_token_) return bad("an echo of a token not asked");
      echo_token_ = 0;
      // From its going to its coming, not to this side's next look: smoothed as TCP
      // smooths its round trip (RFC 6298's gains).
      const double sample = static_cast<double>(std::max<int64_t>(0, came_us - echo_sent_us_)) / 1000.0;
      if (!rtt_known_) {
        rtt_ms_ = sample;
        rtt_var_ms_ = sample / 2;
        rtt_known_ = true;
      } else {
        rtt_var_ms_ = 0.75 * rtt_var_ms_ + 0.25 * std::fabs(rtt_ms_ - sample);
        rtt_ms_ = 0.875 * rtt_ms_ + 0.125 * sample;
      }
      return true;
    }
    case relay::RelayKind::kData:
      if (side_ != Side::kHost) {
        if (m.from != relay::kHostId) return bad("data from someone not the host");
        if (m.payload.size() > max_message_ + 1) m.payload.resize(max_message_ + 1);
        if (in_.size() >= kMaxQueued) return bad("more than this side keeps unread");
        in_.push_back(std::move(m.payload));
        return true;
      }
      if (m.from == relay::kPlayerId && peer_here_) {
        if (m.payload.size() > max_message_ + 1) m.payload.resize(max_message_ + 1);
        if (in_.size() >= kMaxQueued) return bad("more than this side keeps unread");
        in_.push_back(std::move(m.payload));
        return true;
      }
      if (guests_.count(m.from)) {
        if (guest_events_.size() >= kMaxGuestEvents) return true;
        GuestEvent e;
        e.kind = GuestEvent::Kind::kMessage;
        e.guest = m.from;
        e.message = std::move(m.payload);
        if (e.message.size() > max_message_ + 1) e.message.resize(max_message_ + 1);
        guest_events_.push_back(std::move(e));
        return true;
      }
      if (seen_.count(m.from)) return true;  // a watcher dropped here, still talking
      return bad("data from someone not in the room");
    case relay::RelayKind::kPeer: {
      if (side_ != Side::kHost) return bad("news of the room's peers to one not the host");
      const uint32_t id = m.id;
      if (m.event == relay::PeerEvent::kArrived) {
        if (id == relay::kHostId || id == relay::kNobody || seen_.count(id)) return bad("a peer arriving twice or never allowed");
        seen_.insert(id);
        if (id == relay::kPlayerId) {
          peer_here_ = true;
          connected_due_ = true;
        } else if (guest_events_.size() < kMaxGuestEvents) {
          guests_.insert(id);
          GuestEvent e;
          e.kind = GuestEvent::Kind::kCame;
          e.guest = id;
          guest_events_.push_back(std::move(e));
        }
        return true;
      }
      if (id == relay::kPlayerId) {
        if (!peer_here_) return bad("a player leaving who never came");
        Lose("");  // the room closes with it
        return true;
      }
      if (guests_.erase(id)) {
        GuestEvent e;
        e.kind = GuestEvent::Kind::kLost;
        e.guest = id;
        if (guest_events_.size() < kMaxGuestEvents) guest_events_.push_back(std::move(e));
        return true;
      }
      if (seen_.count(id)) return true;  // one dropped here before it went
      return bad("a peer leaving who never came");
    }
    default: return bad("a message of an unknown kind");
  }
}

Transport::Event RelayLink::Service(int timeout_ms, std::vector<uint8_t>* message) {
  const int64_t until = NowUs() + int64_t{std::max(0, timeout_ms)} * 1000;
  for (;;) {
    const bool pending = connected_due_ || !in_.empty() || (gone_ && !lost_told_);
    const int64_t left = until - NowUs();
    ServiceOnce(pending || left <= 0 ? 0 : static_cast<int>((left + 999) / 1000));
    if (connected_due_) {
      connected_due_ = false;
      return Event::kConnected;
    }
    if (!in_.empty()) {
      *message = std::move(in_.front());
      in_.pop_front();
      return Event::kMessage;
    }
    if (gone_ && !lost_told_) {
      lost_told_ = true;
      return Event::kLost;
    }
    if (NowUs() >= until) return Event::kNone;
  }
}

void RelayLink::Send(const std::vector<uint8_t>& bytes, bool) {
  if (!peer_here_ || bytes.empty() || bytes.size() > relay::kMaxPayload) return;
  const uint8_t to = side_ == Side::kHost ? relay::kPlayerId : relay::kHostId;
  Queue(relay::Send(to, bytes.data(), bytes.size()));
}

void RelayLink::Flush() {
  for (int i = 0; i < 64 && carrier_ && carrier_->open() && carrier_->queued() > 0; ++i) ServiceOnce(0);
}

uint32_t RelayLink::round_trip_ms() const { return rtt_known_ ? static_cast<uint32_t>(std::lround(2 * rtt_ms_)) : 0; }

uint32_t RelayLink::round_trip_variance_ms() const {
  return rtt_known_ ? static_cast<uint32_t>(std::lround(2 * rtt_var_ms_)) : 0;
}

void RelayLink::Close(int linger_ms) {
  if (gone_ || closing_ || draining_) return;
  const int64_t until = NowUs() + int64_t{std::max(0, linger_ms)} * 1000;
  // A player's going closes the room, and what the host still sends its watchers with it:
  // the joining side (and a watcher) lets the host go first, what it sent still going.
  if (side_ != Side::kHost) {
    draining_ = true;
    while (carrier_ && !carrier_->gone() && !gone_ && NowUs() < until) ServiceOnce(10);
  }
  closing_ = true;
  if (carrier_) carrier_->Close();
  while (carrier_ && !carrier_->gone() && NowUs() < until + kCloseUs) ServiceOnce(10);
  Lose("");
  lost_told_ = true;  // this side ended it: nothing more to say
}

bool RelayLink::NextGuestEvent(GuestEvent* e) {
  if (guest_events_.empty()) return false;
  *e = std::move(guest_events_.front());
  guest_events_.pop_front();
  return true;
}

void RelayLink::SendToGuest(uint32_t guest, const std::vector<uint8_t>& bytes) {
  if (!guests_.count(guest) || bytes.empty() || bytes.size() > relay::kMaxPayload) return;
  Queue(relay::Send(static_cast<uint8_t>(guest), bytes.data(), bytes.size()));
}

void RelayLink::DropGuest(uint32_t guest, int) {
  // The relay lets it go after what was sent to it: the drop is queued behind that.
  if (guests_.erase(guest)) Queue(relay::Drop(static_cast<uint8_t>(guest)));
}

}  // namespace pc::net
