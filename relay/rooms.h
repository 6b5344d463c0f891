// The relay's rooms: which connection is whose host, player or spectator, the codes, the
// limits and time-outs, and what goes to whom. No network here: the server's event loop
// hands each connection's messages in and sends what this says through an Outbox, so the
// same logic runs under the fuzzer. It keeps nothing of a game: payloads pass through.
// Depends on: platform/net/relay_wire.h. Owns: no globals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <string>
#include <vector>

#include "platform/net/relay_wire.h"

namespace relay {

struct Config {
  uint32_t max_rooms = 1000;
  uint32_t spectators = 4;                 // in one room at once
  uint32_t messages_per_second = 500;      // a peer's, on average over any second
  uint32_t bytes_per_second = 512 * 1024;  // likewise
  uint32_t echoes_per_second = 20;         // of those messages, echoes (each costs an answer)
  uint32_t idle_ms = 10000;                // a player heard from at least this often
  uint32_t wait_ms = 30 * 60 * 1000;       // a host waiting for its player
  uint32_t hello_ms = 5000;                // a new connection's hello
  size_t max_unsent = 1024 * 1024;         // bytes waiting for a slow reader
  uint32_t code_letters = 4;
  uint32_t shard = 0, shards = 1;          // this relay keeps the codes RelayOfCode gives it
};

// Where the rooms' decisions go: the server's connections, or the fuzzer's fakes.
class Outbox {
 public:
  virtual ~Outbox() = default;
  virtual void Send(uint64_t conn, std::vector<uint8_t> message) = 0;
  //   queues the message for the connection, in order
  virtual size_t Unsent(uint64_t conn) const = 0;
  //   bytes queued for the connection and not yet sent
  virtual void Close(uint64_t conn) = 0;
  //   closes the connection once what is queued has gone (or soon, if it will not go);
  //   nothing more of it is given to the rooms but its Gone
  virtual void Log(const std::string& line) = 0;
  //   one line for the operator (a room opened or closed)
};

class Rooms {
 public:
  using Random = std::function<bool(uint8_t* bytes, size_t size)>;
  Rooms(const Config& config, Outbox* out, Random random);
  //   random fills bytes from a CSPRNG (false if it cannot)

  void Connect(uint64_t conn, int64_t now_ms);
  //   a new connection, which owes a hello
  void Receive(uint64_t conn, const uint8_t* data, size_t size, int64_t now_ms);
  //   one whole message from the connection (any bytes at all)
  void Refuse(uint64_t conn, Why why, const std::string& text, int64_t now_ms);
  //   refuses the connection (and closes its room if it is a player's)
  void Gone(uint64_t conn, int64_t now_ms);
  //   the connection has closed, by either side
  void Tick(int64_t now_ms);
  //   closes what has waited past its time-out
  void Shutdown(int64_t now_ms);
  //   closes every room and connection, telling each
  size_t rooms() const { return rooms_.size(); }
  size_t connections() const { return conns_.size(); }

  static uint64_t CodesOf(const Config& config);
  //   how many codes a relay of that configuration hands out

 private:
  struct Bucket {
    int64_t milli = 0;  // thousandths of a message (or of a byte) that may still come now
    int64_t at_ms = 0;
    bool Take(int64_t cost, uint32_t per_second, int64_t now_ms);
  };
  struct Conn {
    int64_t connected_ms = 0, heard_ms = 0;
    Bucket messages, bytes, echoes;
    bool hello = false, closed = false;
    std::string room;  // the code, once in a room
    uint8_t id = 0;
    Role role = Role::kHost;
  };
  struct Room {
    uint64_t serial = 0;
    int64_t opened_ms = 0;
    uint64_t host = 0, player = 0;  // 0: none yet
    bool has_player = false;
    std::map<uint8_t, uint64_t> spectators;  // id to connection
    uint32_t next_spectator = kFirstSpectatorId;
  };

  void Hello(uint64_t conn, Conn& c, const PeerMessage& m, int64_t now_ms);
  void Forward(uint64_t conn, Conn& c, const PeerMessage& m, int64_t now_ms);
  void Drop(uint64_t conn, Conn& c, uint8_t spectator, int64_t now_ms);
  void Echo(uint64_t conn, Conn& c, uint32_t token, int64_t now_ms);
  void Deliver(Room& room, uint64_t to, std::vector<uint8_t> message, int64_t now_ms, bool* room_closed);
  void CloseRoom(const std::string& code, Why why, uint8_t who, const std::string& text, int64_t now_ms);
  void CloseConn(uint64_t conn, Why why, uint8_t who, const std::string& text);
  bool NewCode(std::string* code);
  static std::string Whose(uint8_t id);

  Config config_;
  Outbox* out_;
  Random random_;
  std::unordered_map<uint64_t, Conn> conns_;
  std::unordered_map<std::string, Room> rooms_;
  uint64_t serial_ = 0;
  std::vector<uint64_t> to_;  // a message's receivers
};

}  // namespace relay
