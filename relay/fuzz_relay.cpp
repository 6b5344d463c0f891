// Fuzz target: the relay's message reader and its rooms' rules, driven as the server's loop
// drives them. The input is a script of events on up to eight connections: a byte saying
// which event and on which connection, then for a message its two-byte length and bytes.
// Whatever comes, every message the relay sends must read back within its ranges, nothing
// is sent to a connection after it was closed, and the rooms stay within their limits.
// Depends on: relay/rooms.h, platform/net/relay_wire.h. Owns: no globals.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "relay/rooms.h"
#include "platform/net/relay_wire.h"

namespace {

class FakeOutbox : public relay::Outbox {
 public:
  void Send(uint64_t conn, std::vector<uint8_t> m) override {
    if (closed.count(conn)) std::abort();  // nothing after the last word
    relay::RelayMessage r;
    std::string error;
    if (!relay::ReadRelayMessage(m.data(), m.size(), &r, &error)) std::abort();
    if (r.kind == relay::RelayKind::kClosed) last_word.insert(conn);
    unsent[conn] += m.size();
  }
  size_t Unsent(uint64_t conn) const override {
    auto it = unsent.find(conn);
    return it == unsent.end() ? 0 : it->second;
  }
  void Close(uint64_t conn) override {
    if (!last_word.count(conn)) std::abort();  // every close is told why
    closed.insert(conn);
  }
  void Log(const std::string&) override {}
  std::map<uint64_t, size_t> unsent;
  std::set<uint64_t> closed, last_word;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  relay::Config config;
  config.max_rooms = 3;
  config.spectators = 2;
  config.messages_per_second = 50;
  config.bytes_per_second = 20000;
  config.idle_ms = 300;
  config.wait_ms = 900;
  config.hello_ms = 200;
  config.max_unsent = 30000;
  FakeOutbox out;
  uint64_t seed = 1;
  relay::Rooms rooms(config, &out, [&](uint8_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((seed = seed * 6364136223846793005u + 1442695040888963407u) >> 56);
    return true;
  });
  int64_t now = 0;
  uint64_t next_conn = 1;
  std::map<int, uint64_t> conns;  // a slot's connection
  size_t at = 0;
  while (at < size) {
    const uint8_t op = data[at++];
    const int slot = op & 7;
    switch (op >> 3 & 7) {
      case 0:  // a new connection in the slot
        if (conns.count(slot)) rooms.Gone(conns[slot], now);
        conns[slot] = next_conn++;
        rooms.Connect(conns[slot], now);
        break;
      case 1:  // the slot's connection goes
        if (conns.count(slot)) rooms.Gone(conns[slot], now), conns.erase(slot);
        break;
      case 2:  // time passes
        now += (op & 0x3F) * 5;
        rooms.Tick(now);
        break;
      case 3:  // what was queued for the slot is sent
        if (conns.count(slot)) out.unsent[conns[slot]] = 0;
        break;
      default: {  // a message from the slot's connection
        if (at + 2 > size) return 0;
        size_t n = data[at] | data[at + 1] << 8;
        at += 2;
        if (n > size - at) n = size - at;
        if (conns.count(slot)) rooms.Receive(conns[slot], data + at, n, now);
        at += n;
        break;
      }
    }
    if (rooms.rooms() > config.max_rooms) std::abort();
  }
  rooms.Shutdown(now);
  return 0;
}
