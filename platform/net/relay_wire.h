// The relay's own protocol: the messages a host, a joining player and a spectator exchange
// with vumo-relay, one to a binary WebSocket message, little-endian, each starting with its
// kind byte. The relay reads nothing inside a net game's message: it is an opaque payload.
//   from a peer
//     hello    magic "VUMR", version u16, role u8, code length u8, the code's letters
//              (the first message; a host gives no code)
//     send     to u8, the payload (1 to kMaxPayload bytes)
//     ping     nothing more (a side with nothing to say is still there)
//     drop     spectator u8 (the host's: the relay lets that spectator go, after what was
//              sent to it)
//     echo     token u32 (the relay answers at once with the same token: a round trip timed)
//   from the relay
//     welcome  version u16, role u8, id u8, idle time-out ms u32, code length u8, the code
//     data     from u8, the payload
//     peer     event u8 (arrived, left), id u8                (to the host)
//     closed   why u8, who u8, text length u8, text            (the last message)
//     echoed   token u32                                       (to the peer that asked)
// Ids: the host 0, the joining player 1, spectators from 2 on (never used twice in a room).
// Depends on: nothing. Owns: no globals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace relay {

constexpr uint16_t kVersion = 2;                  // 2: the echo
constexpr uint16_t kDefaultPort = 7452;           // the relay's TCP port unless told otherwise
constexpr char kMagic[4] = {'V', 'U', 'M', 'R'};
constexpr size_t kMaxPayload = 8192;               // a net game's message, at most
constexpr size_t kMaxMessage = kMaxPayload + 2;    // kind and "to" or "from" before it
constexpr size_t kMinCodeLetters = 4, kMaxCodeLetters = 8;
constexpr size_t kMaxText = 200;
constexpr uint8_t kHostId = 0, kPlayerId = 1, kFirstSpectatorId = 2;
constexpr uint8_t kEverySpectator = 255;  // a host's "to": every spectator in the room
constexpr uint8_t kNobody = 255;          // a closed message's "who" when it is nobody's

// The code's letters: no I, O, Q or V, which are read as 1, 0, O and U.
constexpr char kCodeAlphabet[] = "ABCDEFGHJKLMNPRSTUWXYZ";
constexpr uint32_t kCodeAlphabetSize = sizeof kCodeAlphabet - 1;

enum class Kind : uint8_t { kHello = 1, kSend, kPing, kDrop, kEcho };          // from a peer
enum class RelayKind : uint8_t { kWelcome = 1, kData, kPeer, kClosed, kEchoed }; // from the relay
enum class Role : uint8_t { kHost = 0, kPlayer = 1, kSpectator = 2 };
enum class PeerEvent : uint8_t { kArrived = 1, kLeft = 2 };
enum class Why : uint8_t {
  kVersion = 1,   // the peer speaks another version of this protocol
  kMalformed,     // a message out of its ranges or its order
  kOversized,     // longer than kMaxMessage
  kTooFrequent,   // over the messages or bytes a second a peer may send
  kUnknownRoom,   // no room open with that code
  kRoomFull,      // the room has its player, or all the spectators it takes
  kRelayFull,     // all the rooms this relay keeps are open
  kSilent,        // a player sent nothing for the idle time-out (who: which)
  kLeft,          // the host or the joining player left (who: which)
  kTooSlow,       // a peer did not read what was sent to it (who: which)
  kWrongRelay,    // the code belongs to another relay of the service
  kNoHello,       // a connection said nothing for the hello time-out
  kNobodyJoined,  // the host waited the wait time-out and nobody joined
  kShutdown,      // the relay is stopping
  kDropped,       // the host let this spectator go (who: which)
  kLastWhy = kDropped
};

// A message from a peer, read.
struct PeerMessage {
  Kind kind = Kind::kPing;
  uint16_t version = 0;  // hello
  Role role = Role::kHost;
  std::string code;      // hello: "" from a host
  uint8_t to = 0;        // send; drop: the spectator
  const uint8_t* payload = nullptr;  // send: points into the message read
  size_t payload_size = 0;
  uint32_t token = 0;    // echo
};

// A message from the relay, read.
struct RelayMessage {
  RelayKind kind = RelayKind::kClosed;
  uint16_t version = 0;  // welcome
  Role role = Role::kHost;
  uint8_t id = 0;        // welcome: the peer's own; peer: whose
  uint32_t idle_ms = 0;
  std::string code;
  uint8_t from = 0;      // data
  std::vector<uint8_t> payload;
  PeerEvent event = PeerEvent::kArrived;
  Why why = Why::kMalformed;  // closed
  uint8_t who = kNobody;
  std::string text;
  uint32_t token = 0;    // echoed
};

bool ReadPeerMessage(const uint8_t* data, size_t size, PeerMessage* out, std::string* error);
//   a peer's message, every field within its range (a hello of another version is read as
//   far as its version and role, so the refusal can name it); false with what is wrong
bool ReadRelayMessage(const uint8_t* data, size_t size, RelayMessage* out, std::string* error);
//   the relay's message, every field within its range; false with what is wrong

bool ValidCode(const std::string& code);
//   kMinCodeLetters to kMaxCodeLetters letters of kCodeAlphabet
uint64_t CodeValue(const std::string& code);
//   the code as a number in base kCodeAlphabetSize (a valid code only)
uint32_t RelayOfCode(const std::string& code, uint32_t relays);
//   which of a service's relays (0 to relays - 1) keeps the room of a valid code

std::vector<uint8_t> Hello(Role role, const std::string& code, uint16_t version = kVersion);
std::vector<uint8_t> Send(uint8_t to, const uint8_t* payload, size_t size);
std::vector<uint8_t> Ping();
std::vector<uint8_t> Drop(uint8_t spectator);
std::vector<uint8_t> Echo(uint32_t token);
std::vector<uint8_t> Welcome(Role role, uint8_t id, uint32_t idle_ms, const std::string& code);
std::vector<uint8_t> Data(uint8_t from, const uint8_t* payload, size_t size);
std::vector<uint8_t> Peer(PeerEvent event, uint8_t id);
std::vector<uint8_t> Closed(Why why, uint8_t who, const std::string& text);
std::vector<uint8_t> Echoed(uint32_t token);
//   each message's bytes (a text past kMaxText is cut there)

}  // namespace relay
