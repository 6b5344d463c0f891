// The net game's connection through vumo-relay on libwebsockets' client: one context and one
// connection for the link, serviced only from the link's calls (no thread of its own).
// Depends on: relay_link.h, relay_wire.h, net_host.h (an address's form), settings.h, libwebsockets.
// Owns: no globals.
#include "platform/net/relay_link.h"

#include <libwebsockets.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include <poll.h>

#include "platform/net/net_host.h"
#include "platform/net/relay_wire.h"
#include "platform/settings.h"

namespace pc::net {

namespace {

constexpr int64_t kPingEveryUs = 250'000;      // a WebSocket ping times the way to the relay this often
constexpr int64_t kKeepAliveUs = 2'000'000;    // a side that sent nothing this long says it is there
constexpr size_t kMaxGuestEvents = 4096;       // a watcher's flood stops being kept past this
constexpr int64_t kCloseUs = 100'000;          // this side's own goodbye to the relay, at most
constexpr size_t kMaxQueued = 16384;           // messages waiting, either way: past this the relay is stuck or floods

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int LinkCallback(lws* wsi, lws_callback_reasons reason, void*, void* in, size_t len) {
  auto* link = static_cast<RelayLink*>(lws_get_opaque_user_data(wsi));
  return link ? link->Callback(wsi, reason, in, len) : 0;
}

const lws_protocols kProtocols[] = {
    {"vumo-relay", LinkCallback, 0, relay::kMaxMessage, 0, nullptr, relay::kMaxMessage + LWS_PRE},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0}};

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

RelayLink::~RelayLink() {
  if (wsi_) lws_set_opaque_user_data(wsi_, nullptr);
  if (context_) lws_context_destroy(context_);
}

std::unique_ptr<RelayLink> RelayLink::Open(Side side, const std::string& address, uint16_t port,
                                           const std::string& code, std::string* error, bool* refused) {
  *refused = false;
  std::unique_ptr<RelayLink> link(new RelayLink);
  link->side_ = side;
  link->code_ = side == Side::kHost ? "" : code;
  link->where_ = address + ":" + std::to_string(port);
  lws_set_log_level(0, nullptr);  // the link names what goes wrong itself
  lws_context_creation_info info;
  std::memset(&info, 0, sizeof info);
  info.port = CONTEXT_PORT_NO_LISTEN;
  info.protocols = kProtocols;
  info.fd_limit_per_thread = 16;
  link->context_ = lws_create_context(&info);
  if (!link->context_) {
    *error = "the relay's network library could not start";
    return nullptr;
  }
  // A proxy before several relays routes by the path: "/" for a host, "/CODE" for the rest.
  const std::string path = "/" + link->code_;
  lws_client_connect_info i;
  std::memset(&i, 0, sizeof i);
  i.context = link->context_;
  i.address = address.c_str();
  i.port = port;
  i.path = path.c_str();
  i.host = address.c_str();
  i.origin = address.c_str();
  i.protocol = kProtocols[0].name;
  i.opaque_user_data = link.get();
  i.pwsi = &link->wsi_;
  if (!lws_client_connect_via_info(&i)) {
    *error = "cannot reach the relay at " + link->where_;
    return nullptr;
  }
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

std::unique_ptr<RelayLink> RelayLink::Unconnected(Side side, const std::string& code) {
  std::unique_ptr<RelayLink> link(new RelayLink);
  link->side_ = side;
  link->code_ = side == Side::kHost ? "" : code;
  return link;
}

void RelayLink::Feed(const uint8_t* data, size_t size) {
  if (gone_) return;  // the connection would be closed: nothing more comes
  if (size > relay::kMaxMessage) return Lose("the relay sent a bad message (over 8194 bytes)");
  Take(data, size);
}

void RelayLink::ServiceOnce(int wait_ms) {
  if (!context_) return;
  const int64_t now = NowUs();
  if (welcomed_ && !gone_ && !closing_ && !draining_) {
    if (now - last_ping_us_ >= kPingEveryUs && ping_sent_us_ == 0) {
      ping_due_ = true;
      last_ping_us_ = now;
      if (wsi_) lws_callback_on_writable(wsi_);
    }
    if (now - last_sent_us_ >= kKeepAliveUs) Queue(relay::Ping());
  }
  // The wait is on the socket itself; libwebsockets then only serves what is there (its
  // own wait would run past a timer that came due while it looked).
  const int fd = wsi_ ? lws_get_socket_fd(wsi_) : -1;
  if (wait_ms > 0) {
    if (fd >= 0) {
      pollfd p{fd, static_cast<short>(POLLIN | (out_.empty() && !ping_due_ ? 0 : POLLOUT)), 0};
      poll(&p, 1, wait_ms);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // connecting: no socket yet
    }
  }
  lws_service(context_, -1);
}

void RelayLink::Queue(std::vector<uint8_t> bytes) {
  if (gone_ || closing_ || draining_) return;
  if (out_.size() >= kMaxQueued) return Lose("the relay takes nothing more from this side");
  std::vector<uint8_t> b(LWS_PRE + bytes.size());
  std::memcpy(b.data() + LWS_PRE, bytes.data(), bytes.size());
  out_.push_back(std::move(b));
  last_sent_us_ = NowUs();
  if (open_ && wsi_) lws_callback_on_writable(wsi_);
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
  out_.clear();
  if (wsi_) lws_callback_on_writable(wsi_);  // which closes it
}

bool RelayLink::Take(const uint8_t* data, size_t size) {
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

int RelayLink::Callback(lws* wsi, int reason, void* in, size_t len) {
  switch (reason) {
    case LWS_CALLBACK_CLIENT_ESTABLISHED:
      open_ = true;
      lws_callback_on_writable(wsi);
      return 0;
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
      wsi_ = nullptr;
      Lose("cannot reach the relay at " + where_);
      return 0;
    case LWS_CALLBACK_CLIENT_RECEIVE: {
      if (gone_) return -1;
      if (!lws_frame_is_binary(wsi)) {
        Lose("the relay sent a bad message (text)");
        return -1;
      }
      if (lws_is_first_fragment(wsi)) rx_.clear();
      if (rx_.size() + len > relay::kMaxMessage) {
        Lose("the relay sent a bad message (over " + std::to_string(relay::kMaxMessage) + " bytes)");
        return -1;
      }
      rx_.insert(rx_.end(), static_cast<uint8_t*>(in), static_cast<uint8_t*>(in) + len);
      if (!lws_is_final_fragment(wsi) || lws_remaining_packet_payload(wsi) != 0) return 0;
      const bool ok = Take(rx_.data(), rx_.size());
      rx_.clear();
      return ok ? 0 : -1;
    }
    case LWS_CALLBACK_CLIENT_RECEIVE_PONG:
      if (ping_sent_us_ != 0) {
        const double sample = (NowUs() - ping_sent_us_) / 1000.0;
        ping_sent_us_ = 0;
        if (!rtt_known_) {
          rtt_ms_ = sample;
          rtt_var_ms_ = sample / 2;
          rtt_known_ = true;
        } else {
          rtt_var_ms_ = 0.75 * rtt_var_ms_ + 0.25 * std::fabs(rtt_ms_ - sample);
          rtt_ms_ = 0.875 * rtt_ms_ + 0.125 * sample;
        }
      }
      return 0;
    case LWS_CALLBACK_CLIENT_WRITEABLE: {
      if (gone_ && !closing_) return -1;
      if (ping_due_) {
        ping_due_ = false;
        uint8_t b[LWS_PRE + 1] = {};
        if (lws_write(wsi, b + LWS_PRE, 0, LWS_WRITE_PING) < 0) return -1;
        ping_sent_us_ = NowUs();
        lws_callback_on_writable(wsi);
        return 0;
      }
      // As many as the socket takes now: one a wake would leave a fast game's queue behind.
      for (int i = 0; i < 256 && !out_.empty(); ++i) {
        std::vector<uint8_t>& b = out_.front();
        const size_t n = b.size() - LWS_PRE;
        if (lws_write(wsi, b.data() + LWS_PRE, n, LWS_WRITE_BINARY) < static_cast<int>(n)) return -1;
        out_.pop_front();
        if (lws_send_pipe_choked(wsi)) break;
      }
      if (!out_.empty()) {
        lws_callback_on_writable(wsi);
      } else if (closing_) {
        lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
        return -1;
      }
      return 0;
    }
    case LWS_CALLBACK_CLIENT_CLOSED:
    case LWS_CALLBACK_WSI_DESTROY:
      wsi_ = nullptr;
      open_ = false;
      Lose(closing_ ? "" : "the relay went away");
      return 0;
    default:
      return 0;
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
  for (int i = 0; i < 64 && open_ && !out_.empty(); ++i) ServiceOnce(0);
}

uint32_t RelayLink::round_trip_ms() const {
  return rtt_known_ ? static_cast<uint32_t>(std::lround(2 * rtt_ms_)) : 0;
}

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
    while (wsi_ && !gone_ && NowUs() < until) ServiceOnce(10);
  }
  closing_ = true;
  if (wsi_) lws_callback_on_writable(wsi_);
  while (wsi_ && NowUs() < until + kCloseUs) ServiceOnce(10);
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

void RelayLink::DropGuest(uint32_t guest, int) { guests_.erase(guest); }

}  // namespace pc::net
