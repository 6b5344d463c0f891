// The messages two machines of a net game exchange, their bytes on the wire, and the reader
// that takes every byte from the other side as hostile: a message is checked for its size,
// its kind, its place in the conversation and the range of each field before anything of
// it is used. Little-endian, no padding; each message starts with its kind byte.
//   hello   magic "VUMN", version u16, role u8, files u8, then per file: name length u8,
//           name, present u8, hash u64             (both sides, first)
//   refuse  why u8, text length u8, text            (instead of going on)
//   start   bios ticks u32, card port u16, has settings u8, length u16, the settings file
//                                                   (the host, once, after both hellos)
//   inputs  through u32, ack u32, groups u8, per group: slot u32, count u8, per input:
//           kind u8, value u16                     (every slot up to through is complete;
//           the slots with inputs that the other side has not acknowledged having, that
//           is up to ack, come again in each message, so a lost one costs nothing)
//   hash    slot u32, four parts u64                (the machine's state at a check slot)
//   bye     why u8, slot u32, what u8, halt u64     (the last message)
//   played  through u32, groups u8, per group: side u8, slot u32, count u8, per input:
//           kind u8, value u16                     (the host to a watcher: both sides'
//           inputs as its machine took them, every slot up to through complete; in order of
//           slot, the host's side of a slot before the joining side's)
// Depends on: nothing. Owns: no globals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc::net {

constexpr uint16_t kProtocolVersion = 2;
constexpr size_t kMaxMessageBytes = 8192;   // anything longer is refused unread
constexpr size_t kMaxFiles = 16;            // data files named in a hello
constexpr size_t kMaxNameBytes = 32;        // a data file's name
constexpr size_t kMaxSettingsBytes = 4096;  // the settings file the host sends
constexpr size_t kMaxInputs = 64;           // inputs in one slot
constexpr size_t kMaxGroups = 32;           // slots with inputs in one message
constexpr size_t kMaxTextBytes = 200;       // a refusal's text
constexpr uint32_t kMaxSlotsAhead = 4000;   // how far one inputs message may move its side on
constexpr uint32_t kTicksPerDay = 0x1800B0; // the BIOS clock's range (bios.h keeps the same)

enum class Kind : uint8_t { kHello = 1, kRefuse, kStart, kInputs, kHash, kBye, kPlayed };
enum class Role : uint8_t { kHost = 0, kJoin = 1, kWatch = 2 };
enum class Why : uint8_t { kVersion = 1, kFiles, kBadMessage, kBusy };  // of a refusal
enum class ByeWhy : uint8_t { kEnded = 0, kLeft, kOutOfStep };          // of a bye

// The state's parts a hash message carries, and the bits of a bye's "what".
enum HashPart : int { kPicture = 0, kPalette, kKeyboard, kTime, kHashParts };

struct FileHash {
  std::string name;
  bool present = false;
  uint64_t hash = 0;
};

// One input of a slot: RecordedInput's kinds in their order; value is the key, or for a
// console key ascii | scan << 8.
struct NetInput {
  uint8_t kind = 0;
  uint16_t value = 0;
};

// The inputs of one slot.
struct InputGroup {
  uint32_t slot = 0;
  std::vector<NetInput> inputs;  // 1 to kMaxInputs
  uint8_t side = 0;              // played: 0 the host's, 1 the joining side's
};

struct Message {
  Kind kind = Kind::kBye;
  // hello
  uint16_t version = 0;
  Role role = Role::kHost;
  std::vector<FileHash> files;
  // refuse
  Why why = Why::kBadMessage;
  std::string text;
  // start
  uint32_t bios_ticks = 0;
  uint16_t sb_port = 0;  // 0: no card
  bool has_settings = false;
  std::string settings;
  // inputs and played (slot: through), hash, bye
  uint32_t slot = 0;
  uint32_t ack = 0;
  std::vector<InputGroup> groups;  // in rising order of slot, none past through
  uint64_t parts[kHashParts] = {};
  ByeWhy bye = ByeWhy::kEnded;
  uint8_t what = 0;
  uint64_t halt = 0;
};

std::vector<uint8_t> Encode(const Message& m);
//   the message's bytes (fields beyond their ranges are the caller's fault: they are sent
//   as they are, and the other side refuses them)

// Reads the other side's messages in order. A hello comes first and is read whatever
// version it gives (so a refusal can name it); then, from a host, one start; then hashes
// and a bye: hashes come at check slots that move on, nothing follows a bye. Inputs come
// at any time before the bye and in any order (by either channel, and again), but never
// far past the furthest yet. A refusal may come at any time before the start. A watcher
// (watching: this side watches the host) takes from the host its hello, its start, then
// played messages whose slots move on, and a bye; a watcher says its hello and a bye only.
class Reader {
 public:
  explicit Reader(Role peer, uint32_t check_every, bool watching = false)
      : peer_(peer), check_every_(check_every), watching_(watching) {}

  bool Read(const uint8_t* data, size_t size, Message* out, std::string* error);
  //   the next message; false with what is wrong in *error (the reader then takes nothing
  //   more: one bad message ends the conversation)
  bool broken() const { return broken_; }
  //   a message was refused

 private:
  bool Decode(const uint8_t* data, size_t size, Message* out, std::string* error) const;

  Role peer_;
  uint32_t check_every_;
  bool watching_;
  bool any_played_ = false;
  bool hello_ = false, start_ = false, bye_ = false, broken_ = false;
  bool any_inputs_ = false, any_hash_ = false;
  uint32_t through_ = 0, hash_slot_ = 0;
};

}  // namespace pc::net
