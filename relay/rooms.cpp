// The rooms' rules: hello first, a code for a host, a room for a code, each peer's messages
// within its rate, an echo answered to its sender, forwarded host to player and spectators and back to the host only, a
// spectator let go when its host says so, and a room closed (everyone in it told why) when
// a player leaves, goes silent or is refused.
// Depends on: relay/rooms.h, platform/net/relay_wire.h. Owns: no globals.
#include "relay/rooms.h"

#include <algorithm>
#include <cstdio>

namespace relay {
namespace {

std::string Seconds(int64_t ms) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f s", static_cast<double>(ms) / 1000.0);
  return b;
}

}  // namespace

// Works in thousandths, so a rate of N a second adds exactly N for each millisecond passed. At 20
// echoes a second an empty bucket gains 50 * 20 = 1000 in 50 ms, the cost of one echo. A refused
// take spends nothing but keeps the refill.
bool Rooms::Bucket::Take(int64_t cost, uint32_t per_second, int64_t now_ms) {
  // Holds at most one second's worth; fills at per_second.
  const int64_t full = static_cast<int64_t>(per_second) * 1000;
  // A clock that stands still or steps back adds nothing, rather than draining the bucket.
  milli = std::min(full, milli + std::max<int64_t>(0, now_ms - at_ms) * per_second);
  at_ms = now_ms;
  if (milli < cost) return false;
  milli -= cost;
  return true;
}

Rooms::Rooms(const Config& config, Outbox* out, Random random)
    : config_(config), out_(out), random_(std::move(random)) {}

// Counts the numbers below all that leave the remainder shard when divided by shards, rounding up.
// With 10 codes and 3 shards, shard 0 has 0, 3, 6, 9 and gets (10 + 2) / 3 = 4; shard 1 has 1, 4,
// 7 and gets (9 + 2) / 3 = 3.
uint64_t Rooms::CodesOf(const Config& config) {
  uint64_t all = 1;
  for (uint32_t i = 0; i < config.code_letters; ++i) all *= kCodeAlphabetSize;
  const uint64_t shards = std::max<uint32_t>(1, config.shards);
  return config.shard >= shards ? 0 : (all - config.shard + shards - 1) / shards;
}

std::string Rooms::Whose(uint8_t id) {
  if (id == kHostId) return "the host";
  if (id == kPlayerId) return "the joining player";
  if (id == kNobody) return "nobody";
  return "spectator " + std::to_string(id);
}

// Draws a number, spreads it over this shard's codes and writes it in base kCodeAlphabetSize.
// Refused draws and codes in use both spend an attempt. main keeps max_rooms within a quarter of
// the codes, so 64 failures in a row are next to impossible; false otherwise means no codes or no
// random bytes.
bool Rooms::NewCode(std::string* code) {
  const uint64_t count = CodesOf(config_);
  if (count == 0) return false;
  const uint64_t shards = std::max<uint32_t>(1, config_.shards);
  // Uniform over this relay's codes: a 64-bit draw, refused above the last whole multiple.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % count;
  for (int attempt = 0; attempt < 64; ++attempt) {
    uint64_t r = 0;
    uint8_t b[8];
    if (!random_(b, sizeof b)) return false;
    for (int i = 0; i < 8; ++i) r = r << 8 | b[i];
    if (r >= limit) continue;
    // Steps through the numbers whose remainder is shard: with 3 shards, shard 1 and r % count =
    // 2, v is 2 * 3 + 1 = 7. Hello tells foreign codes by RelayOfCode, so the two must agree. v
    // stays below the count of all codes, so code_letters digits hold it.
    uint64_t v = (r % count) * shards + config_.shard;
    std::string c(config_.code_letters, 'A');
    // Filled from the last letter back, the least significant digit first.
    for (size_t i = c.size(); i-- > 0;) {
      c[i] = kCodeAlphabet[v % kCodeAlphabetSize];
      v /= kCodeAlphabetSize;
    }
    if (rooms_.count(c)) continue;  // never two open rooms of one code
    *code = c;
    return true;
  }
  return false;
}

void Rooms::Connect(uint64_t conn, int64_t now_ms) {
  Conn& c = conns_[conn];
  c = Conn{};
  c.connected_ms = c.heard_ms = now_ms;
  // The buckets start full, so a new peer may send a whole second's worth at once.
  c.messages.milli = static_cast<int64_t>(config_.messages_per_second) * 1000;
  c.bytes.milli = static_cast<int64_t>(config_.bytes_per_second) * 1000;
  c.echoes.milli = static_cast<int64_t>(config_.echoes_per_second) * 1000;
  c.messages.at_ms = c.bytes.at_ms = c.echoes.at_ms = now_ms;
}

// The checks run from cheapest to dearest, and any failure ends in Refuse. The reference c
// outlives a refusal, since only Gone erases from conns_, but c.room is emptied by it.
void Rooms::Receive(uint64_t conn, const uint8_t* data, size_t size, int64_t now_ms) {
  auto it = conns_.find(conn);
  if (it == conns_.end() || it->second.closed) return;
  Conn& c = it->second;
  // Must come before anything touches data: the server reports an oversized message as a null
  // pointer with a size of kMaxMessage + 1.
  if (size > kMaxMessage) return Refuse(conn, Why::kOversized, Whose(c.id) + " sent a message over 8194 bytes", now_ms);
  // One message costs 1000 thousandths whatever its kind, so pings and malformed messages count
  // too.
  if (!c.messages.Take(1000, config_.messages_per_second, now_ms))
    return Refuse(conn, Why::kTooFrequent,
                  Whose(c.id) + " sent over " + std::to_string(config_.messages_per_second) + " messages a second",
                  now_ms);
  if (!c.bytes.Take(static_cast<int64_t>(size) * 1000, config_.bytes_per_second, now_ms))
    return Refuse(conn, Why::kTooFrequent,
                  Whose(c.id) + " sent over " + std::to_string(config_.bytes_per_second) + " bytes a second", now_ms);
  // Tick measures a player's silence from here, which is all a ping is for.
  c.heard_ms = now_ms;
  PeerMessage m;
  std::string error;
  if (!ReadPeerMessage(data, size, &m, &error)) return Refuse(conn, Why::kMalformed, Whose(c.id) + " sent " + error, now_ms);
  // Past this check c.room names an open room, because Hello sets both together and closing a room
  // closes everyone in it. The handlers' rooms_.at(c.room) relies on that.
  if (!c.hello) {
    if (m.kind != Kind::kHello) return Refuse(conn, Why::kMalformed, "the first message was not a hello", now_ms);
    return Hello(conn, c, m, now_ms);
  }
  switch (m.kind) {
    case Kind::kHello: return Refuse(conn, Why::kMalformed, Whose(c.id) + " sent a second hello", now_ms);
    case Kind::kPing: return;
    case Kind::kSend: return Forward(conn, c, m, now_ms);
    case Kind::kDrop: return Drop(conn, c, m.to, now_ms);
    case Kind::kEcho: return Echo(conn, c, m.token, now_ms);
  }
}

// An echo pays twice: as a message in Receive, and here from its own smaller allowance.
void Rooms::Echo(uint64_t conn, Conn& c, uint32_t token, int64_t now_ms) {
  if (!c.echoes.Take(1000, config_.echoes_per_second, now_ms))
    return Refuse(conn, Why::kTooFrequent,
                  Whose(c.id) + " sent over " + std::to_string(config_.echoes_per_second) + " echoes a second", now_ms);
  // At once, behind what the peer is yet to read: the round trip its own messages take.
  bool closed = false;
  // The sender is the receiver here, so a peer that does not read its echoes is treated by Deliver
  // as any slow reader. Nothing may use the room or c.room after this.
  Deliver(rooms_.at(c.room), conn, Echoed(token), now_ms, &closed);
}

void Rooms::Drop(uint64_t conn, Conn& c, uint8_t id, int64_t now_ms) {
  if (c.role != Role::kHost) return Refuse(conn, Why::kMalformed, Whose(c.id) + " sent a drop (the host's)", now_ms);
  Room& r = rooms_.at(c.room);
  // Ids are given in rising order and not reused, so one below next_spectator was once in this
  // room. That separates a host's mistake from a drop that crossed with the spectator's leaving.
  if (id < kFirstSpectatorId || id >= r.next_spectator)
    return Refuse(conn, Why::kMalformed, "the host dropped someone never a spectator in the room", now_ms);
  auto s = r.spectators.find(id);
  if (s == r.spectators.end()) return;  // it has just left
  const uint64_t spectator = s->second;
  // CloseConn does not touch the room's list, so the spectator is taken out here; its address was
  // copied first because erase ends the iterator.
  r.spectators.erase(s);
  // What the host sent it before goes first: the drop is the last in its queue.
  CloseConn(spectator, Why::kDropped, id, "the host let " + Whose(id) + " go");
  bool closed = false;
  Deliver(r, r.host, Peer(PeerEvent::kLeft, id), now_ms, &closed);
}

void Rooms::Hello(uint64_t conn, Conn& c, const PeerMessage& m, int64_t now_ms) {
  if (m.version != kVersion)
    return Refuse(conn, Why::kVersion,
                  "this relay speaks relay protocol version " + std::to_string(kVersion) + ", the peer version " +
                      std::to_string(m.version),
                  now_ms);
  if (m.role == Role::kHost) {
    std::string code;
    // A failed code draw gets the same answer as a full relay.
    if (rooms_.size() >= config_.max_rooms || !NewCode(&code))
      return Refuse(conn, Why::kRelayFull, "all the relay's rooms are open", now_ms);
    Room& r = rooms_[code];
    // The log names a room by this number and not by its code.
    r.serial = ++serial_;
    r.opened_ms = now_ms;
    r.host = conn;
    c.hello = true;
    c.room = code;
    c.id = kHostId;
    c.role = Role::kHost;
    out_->Send(conn, Welcome(Role::kHost, kHostId, config_.idle_ms, code));
    out_->Log("room " + std::to_string(r.serial) + " opened (" + std::to_string(rooms_.size()) + " open)");
    return;
  }
  auto it = rooms_.find(m.code);
  if (it == rooms_.end()) {
    // Only a code of the right length can belong to another relay; any other length is simply
    // unknown.
    if (m.code.size() == config_.code_letters && RelayOfCode(m.code, config_.shards) != config_.shard)
      return Refuse(conn, Why::kWrongRelay, "that room is on another of the service's relays", now_ms);
    return Refuse(conn, Why::kUnknownRoom, "no room is open with that code", now_ms);
  }
  Room& r = it->second;
  uint8_t id = kPlayerId;
  if (m.role == Role::kPlayer) {
    // has_player is not set back to false: a player's going closes the room, so the place is not
    // refilled.
    if (r.has_player) return Refuse(conn, Why::kRoomFull, "the room has its two players", now_ms);
    r.has_player = true;
    r.player = conn;
    // Tick applies idle_ms only from now on. Without the reset, a host quiet for 60 s would be
    // closed at the next tick under a 10 s limit.
    conns_[r.host].heard_ms = now_ms;  // the host may have been quiet while it waited
  } else {
    // Two limits: those present now, and ids ever given. As ids are not reused, a room that has
    // given out 254 takes no more spectators even if all have left.
    if (r.spectators.size() >= config_.spectators || r.next_spectator > 254)
      return Refuse(conn, Why::kRoomFull, "the room has all the spectators it takes", now_ms);
    id = static_cast<uint8_t>(r.next_spectator++);
    r.spectators[id] = conn;
  }
  // Set before Deliver, which may close the room and clear c.room; set afterwards, a closed
  // connection would be left with a room.
  c.hello = true;
  c.room = m.code;
  c.id = id;
  c.role = m.role;
  out_->Send(conn, Welcome(m.role, id, config_.idle_ms, m.code));
  bool closed = false;
  Deliver(r, r.host, Peer(PeerEvent::kArrived, id), now_ms, &closed);
}

void Rooms::Forward(uint64_t conn, Conn& c, const PeerMessage& m, int64_t now_ms) {
  Room& r = rooms_.at(c.room);
  // A copy, because closing the room empties c.room while the loop below still looks it up.
  const std::string code = c.room;
  if (m.to == c.id) return Refuse(conn, Why::kMalformed, Whose(c.id) + " sent a message to itself", now_ms);
  std::vector<uint64_t>& to = to_;  // kept, so a message costs no allocation for its list
  to.clear();
  if (c.role != Role::kHost) {
    // The joining player and spectators speak to the host alone.
    if (m.to != kHostId) return Refuse(conn, Why::kMalformed, Whose(c.id) + " sent to someone not the host", now_ms);
    to.push_back(r.host);
  } else if (m.to == kPlayerId) {
    if (r.has_player) to.push_back(r.player);  // else it has not come yet: the host could not know
  } else if (m.to == kEverySpectator) {
    // Listed first, since Deliver may erase a slow spectator from this map.
    for (auto& s : r.spectators) to.push_back(s.second);
  } else if (m.to < r.next_spectator) {
    auto s = r.spectators.find(m.to);
    if (s != r.spectators.end()) to.push_back(s->second);  // else it has just left
  } else {
    return Refuse(conn, Why::kMalformed, "the host sent to a spectator never in the room", now_ms);
  }
  // The sender's id is taken from its connection, so a peer cannot speak as another.
  const std::vector<uint8_t> data = Data(c.id, m.payload, m.payload_size);
  for (uint64_t t : to) {
    auto room = rooms_.find(code);
    if (room == rooms_.end()) return;  // a slow player closed it
    bool closed = false;
    // A spectator too slow to take it is let go and the loop goes on to the others; only a closed
    // room ends it.
    Deliver(room->second, t, data, now_ms, &closed);
    if (closed) return;
  }
}

// Sends, or acts on a receiver that is too far behind. After it sets room_closed the caller's Room
// reference is dead.
void Rooms::Deliver(Room& room, uint64_t to, std::vector<uint8_t> message, int64_t now_ms, bool* room_closed) {
  auto it = conns_.find(to);
  if (it == conns_.end() || it->second.closed) return;
  // The new message counts too: with max_unsent 1048576 and 1048000 waiting, 576 bytes still go
  // and 577 do not.
  if (out_->Unsent(to) + message.size() <= config_.max_unsent) {
    out_->Send(to, std::move(message));
    return;
  }
  const uint8_t id = it->second.id;
  const std::string text = Whose(id) + " did not read what was sent to it";
  if (id >= kFirstSpectatorId) {
    // Out of the list before the host is told. The call below goes no deeper than once, since the
    // host is not a spectator.
    room.spectators.erase(id);
    CloseConn(to, Why::kTooSlow, id, text);
    Deliver(room, room.host, Peer(PeerEvent::kLeft, id), now_ms, room_closed);
    return;
  }
  *room_closed = true;
  CloseRoom(it->second.room, Why::kTooSlow, id, text, now_ms);
}

// Does nothing the second time. The entry stays, marked closed, until Gone erases it; taking the
// connection out of its room is the caller's part.
void Rooms::CloseConn(uint64_t conn, Why why, uint8_t who, const std::string& text) {
  auto it = conns_.find(conn);
  if (it == conns_.end() || it->second.closed) return;
  it->second.closed = true;
  it->second.room.clear();
  // The last word goes whatever is queued before it: the limit is for payloads.
  out_->Send(conn, Closed(why, who, text));
  out_->Close(conn);
}

void Rooms::CloseRoom(const std::string& code, Why why, uint8_t who, const std::string& text, int64_t now_ms) {
  auto it = rooms_.find(code);
  if (it == rooms_.end()) return;
  // Copied and erased first, so the members are told from the copy and the log counts the rooms
  // left. code may be a reference to a member's own room string, which CloseConn clears, so it
  // must not be read below.
  const Room r = it->second;
  rooms_.erase(it);
  CloseConn(r.host, why, who, text);
  if (r.has_player) CloseConn(r.player, why, who, text);
  for (auto& s : r.spectators) CloseConn(s.second, why, who, text);
  out_->Log("room " + std::to_string(r.serial) + " closed after " + Seconds(now_ms - r.opened_ms) + ": " + text + " (" +
            std::to_string(rooms_.size()) + " open)");
}

void Rooms::Refuse(uint64_t conn, Why why, const std::string& text, int64_t now_ms) {
  auto it = conns_.find(conn);
  if (it == conns_.end() || it->second.closed) return;
  Conn& c = it->second;
  if (!c.room.empty()) {
    // The role means something only once there is a room: it defaults to kHost before the hello.
    if (c.role != Role::kSpectator) return CloseRoom(c.room, why, c.id, text, now_ms);
    Room& r = rooms_.at(c.room);
    r.spectators.erase(c.id);
    const uint8_t id = c.id;
    CloseConn(conn, why, id, text);
    bool closed = false;
    return Deliver(r, r.host, Peer(PeerEvent::kLeft, id), now_ms, &closed);
  }
  CloseConn(conn, why, kNobody, text);
}

// If the rooms closed the connection themselves, its room is already settled and only the entry
// goes.
void Rooms::Gone(uint64_t conn, int64_t now_ms) {
  auto it = conns_.find(conn);
  if (it == conns_.end()) return;
  if (!it->second.closed && !it->second.room.empty()) {
    const Conn c = it->second;
    if (c.role == Role::kSpectator) {
      Room& r = rooms_.at(c.room);
      r.spectators.erase(c.id);
      bool closed = false;
      Deliver(r, r.host, Peer(PeerEvent::kLeft, c.id), now_ms, &closed);
    } else {
      // This also addresses the connection that left, but the server has already forgotten it, so
      // its Send and Close do nothing.
      CloseRoom(c.room, Why::kLeft, c.id, Whose(c.id) + " left", now_ms);
    }
  }
  conns_.erase(conn);
}

void Rooms::Tick(int64_t now_ms) {
  std::vector<uint64_t> mute;
  for (auto& [id, c] : conns_)
    if (!c.closed && !c.hello && now_ms - c.connected_ms >= config_.hello_ms) mute.push_back(id);
  for (uint64_t id : mute) Refuse(id, Why::kNoHello, "nothing was said for " + Seconds(config_.hello_ms), now_ms);

  struct Ending { std::string code; Why why; uint8_t who; std::string text; };
  // Collected first, because CloseRoom erases from the map being walked.
  std::vector<Ending> ending;
  for (auto& [code, r] : rooms_) {
    if (!r.has_player) {
      if (now_ms - r.opened_ms >= config_.wait_ms)
        ending.push_back({code, Why::kNobodyJoined, kNobody, "nobody joined in " + Seconds(config_.wait_ms)});
      continue;
    }
    // Of the two players, the one heard from longest ago.
    const Conn& h = conns_.at(r.host);
    // Both are present, as Gone closes a player's room before erasing the player.
    const Conn& p = conns_.at(r.player);
    // A tie names the host. With the host heard at 5000, the player at 3000 and idle_ms 10000, the
    // room closes at 13000 and the player is named. Spectators' silence is not looked at.
    const bool host_older = h.heard_ms <= p.heard_ms;
    const int64_t heard = host_older ? h.heard_ms : p.heard_ms;
    if (now_ms - heard >= config_.idle_ms) {
      const uint8_t who = host_older ? kHostId : kPlayerId;
      ending.push_back({code, Why::kSilent, who, Whose(who) + " sent nothing for " + Seconds(config_.idle_ms)});
    }
  }
  for (auto& e : ending) CloseRoom(e.code, e.why, e.who, e.text, now_ms);
}

// Rooms go first, so their members are closed and logged with them; the second pass finds those
// not in a room.
void Rooms::Shutdown(int64_t now_ms) {
  std::vector<std::string> codes;
  for (auto& r : rooms_) codes.push_back(r.first);
  for (auto& code : codes) CloseRoom(code, Why::kShutdown, kNobody, "the relay is stopping", now_ms);
  std::vector<uint64_t> rest;
  for (auto& [id, c] : conns_)
    if (!c.closed) rest.push_back(id);
  for (uint64_t id : rest) CloseConn(id, Why::kShutdown, kNobody, "the relay is stopping");
}

}  // namespace relay
