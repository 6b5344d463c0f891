// The relay protocol's writers and readers: every byte read is taken as hostile, checked
// for the message's size, its kind and each field's range before anything of it is used.
// Depends on: platform/net/relay_wire.h. Owns: no globals.
#include "platform/net/relay_wire.h"

#include <cstring>

namespace relay {
namespace {

// Low byte first: 0x0102 goes out as 02 01. Get16 reads the same order, so the two change
// together.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(v & 0xFF);
  b.push_back(v >> 8);
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  // The shift binds before the mask, so each turn appends the next higher byte: 0x01020304 goes
  // out as 04 03 02 01.
  for (int i = 0; i < 4; ++i) b.push_back(v >> (8 * i) & 0xFF);
}

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Each byte is widened to 32 unsigned bits before its shift; as a plain int, a top byte of 0x80 or
// more shifted by 24 would run into the sign bit. The caller has checked that four bytes are
// there.
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Returns false so that a reader can refuse and name the reason in one return statement. error is
// written without a check, so it must not be null.
bool Fail(std::string* error, const char* what) {
  *error = what;
  return false;
}

// The alphabet's size leaves out the string's closing zero, so a zero byte is no letter. Capitals
// only: a lower-case letter fails here.
bool IsCodeLetter(uint8_t c) {
  return c != 0 && std::memchr(kCodeAlphabet, c, kCodeAlphabetSize) != nullptr;
}

// A code of `n` letters at p (n itself checked by the caller).
bool ReadCode(const uint8_t* p, size_t n, std::string* code) {
  for (size_t i = 0; i < n; ++i)
    if (!IsCodeLetter(p[i])) return false;
  // Reached only once every letter has passed, so a refused code leaves *code as it was.
  code->assign(reinterpret_cast<const char*>(p), n);
  return true;
}

}  // namespace

bool ValidCode(const std::string& code) {
  if (code.size() < kMinCodeLetters || code.size() > kMaxCodeLetters) return false;
  for (char c : code)
    if (!IsCodeLetter(static_cast<uint8_t>(c))) return false;
  return true;
}

// Horner's rule, with a letter's place in the alphabet as its digit: BABA (1, 0, 1, 0) runs 1, 22,
// 485, 10670. Eight letters stay below 22^8, about 5.5e10, which needs more than 32 bits. Codes of
// different lengths can share a value, as AAAA and AAAAA are both 0.
uint64_t CodeValue(const std::string& code) {
  uint64_t v = 0;
  for (char c : code) {
    // A letter outside the alphabet gives null here and the subtraction below would mean nothing,
    // hence the need for a valid code.
    const char* at = static_cast<const char*>(std::memchr(kCodeAlphabet, c, kCodeAlphabetSize));
    v = v * kCodeAlphabetSize + static_cast<uint64_t>(at - kCodeAlphabet);
  }
  return v;
}

uint32_t RelayOfCode(const std::string& code, uint32_t relays) {
  // The remainder is taken in 64 bits and only then narrowed: 10670 among 3 relays gives relay 2.
  // Zero relays gives 0 instead of a division by zero.
  return relays == 0 ? 0 : static_cast<uint32_t>(CodeValue(code) % relays);
}

// The size limits come first, then each kind checks its own length before reading past the kind
// byte. After a false, *out may be partly filled and is not to be used.
bool ReadPeerMessage(const uint8_t* data, size_t size, PeerMessage* out, std::string* error) {
  if (size == 0) return Fail(error, "an empty message");
  if (size > kMaxMessage) return Fail(error, "a message over 8194 bytes");
  *out = PeerMessage{};
  switch (data[0]) {
    case static_cast<uint8_t>(Kind::kHello): {
      // Eight bytes reach through the role: kind, magic (4), version (2), role. The code's length
      // byte is asked for only after the version is known to match.
      if (size < 8) return Fail(error, "a hello too short");
      if (std::memcmp(data + 1, kMagic, 4) != 0) return Fail(error, "a hello without the relay's magic");
      out->kind = Kind::kHello;
      out->version = Get16(data + 5);
      // True here says only that the magic and version were read; role and code still hold their
      // defaults, so the caller looks at version before either.
      if (out->version != kVersion) return true;  // the rest is another version's
      if (data[7] > static_cast<uint8_t>(Role::kSpectator)) return Fail(error, "a hello of an unknown role");
      out->role = static_cast<Role>(data[7]);
      if (size < 9) return Fail(error, "a hello without its code's length");
      const size_t letters = data[8];
      // An exact match, so neither missing letters nor trailing bytes pass: a four-letter code
      // makes 13 bytes. This also keeps ReadCode below inside the message.
      if (size != 9 + letters) return Fail(error, "a hello whose length is not its code's");
      if (out->role == Role::kHost) {
        if (letters != 0) return Fail(error, "a host's hello with a code");
        return true;
      }
      if (letters < kMinCodeLetters || letters > kMaxCodeLetters)
        return Fail(error, "a code of too few or too many letters");
      if (!ReadCode(data + 9, letters, &out->code)) return Fail(error, "a code with a letter codes do not use");
      return true;
    }
    case static_cast<uint8_t>(Kind::kSend):
      if (size < 3) return Fail(error, "a send without a payload");
      out->kind = Kind::kSend;
      // Any id passes; whether such a peer is in the room is not known at this level.
      out->to = data[1];
      // Not a copy: the payload lasts only as long as the caller's buffer does.
      out->payload = data + 2;
      out->payload_size = size - 2;
      return true;
    case static_cast<uint8_t>(Kind::kPing):
      if (size != 1) return Fail(error, "a ping with bytes after it");
      out->kind = Kind::kPing;
      return true;
    case static_cast<uint8_t>(Kind::kDrop):
      if (size != 2) return Fail(error, "a drop that is not two bytes");
      out->kind = Kind::kDrop;
      out->to = data[1];
      return true;
    case static_cast<uint8_t>(Kind::kEcho):
      if (size != 5) return Fail(error, "an echo that is not five bytes");
      out->kind = Kind::kEcho;
      out->token = Get32(data + 1);
      return true;
    default:
      return Fail(error, "a message of an unknown kind");
  }
}

// The mirror of ReadPeerMessage for the other direction. Here the payload, code and text are
// copied, so the result outlives the buffer it was read from.
bool ReadRelayMessage(const uint8_t* data, size_t size, RelayMessage* out, std::string* error) {
  if (size == 0) return Fail(error, "an empty message");
  if (size > kMaxMessage) return Fail(error, "a message over 8194 bytes");
  *out = RelayMessage{};
  switch (data[0]) {
    case static_cast<uint8_t>(RelayKind::kWelcome): {
      if (size < 10) return Fail(error, "a welcome too short");
      out->kind = RelayKind::kWelcome;
      // Stored but not compared with kVersion, unlike in a hello; a welcome of another version is
      // read by this same layout.
      out->version = Get16(data + 1);
      if (data[3] > static_cast<uint8_t>(Role::kSpectator)) return Fail(error, "a welcome of an unknown role");
      out->role = static_cast<Role>(data[3]);
      out->id = data[4];
      out->idle_ms = Get32(data + 5);
      const size_t letters = data[9];
      if (size != 10 + letters) return Fail(error, "a welcome whose length is not its code's");
      // ReadCode runs last, once the length is known to fit both the message and the code's range.
      if (letters < kMinCodeLetters || letters > kMaxCodeLetters || !ReadCode(data + 10, letters, &out->code))
        return Fail(error, "a welcome with a code out of its range");
      return true;
    }
    case static_cast<uint8_t>(RelayKind::kData):
      if (size < 3) return Fail(error, "data without a payload");
      out->kind = RelayKind::kData;
      out->from = data[1];
      out->payload.assign(data + 2, data + size);
      return true;
    case static_cast<uint8_t>(RelayKind::kPeer):
      if (size != 3) return Fail(error, "a peer message of the wrong length");
      // Checked before the cast below, so event only ever holds a named value.
      if (data[1] != static_cast<uint8_t>(PeerEvent::kArrived) && data[1] != static_cast<uint8_t>(PeerEvent::kLeft))
        return Fail(error, "a peer message of an unknown event");
      out->kind = RelayKind::kPeer;
      out->event = static_cast<PeerEvent>(data[1]);
      out->id = data[2];
      return true;
    case static_cast<uint8_t>(RelayKind::kClosed): {
      if (size < 4) return Fail(error, "a closed message too short");
      // A range test, which relies on the reasons being numbered without gaps and on kLastWhy
      // naming the highest. A reason added after it without moving kLastWhy would be refused here.
      if (data[1] < static_cast<uint8_t>(Why::kVersion) || data[1] > static_cast<uint8_t>(Why::kLastWhy))
        return Fail(error, "a closed message of an unknown reason");
      const size_t n = data[3];
      // A five-letter text makes a message of 9 bytes; an empty text is allowed.
      if (n > kMaxText || size != 4 + n) return Fail(error, "a closed message whose length is not its text's");
      // Printable ASCII only, so control characters and the bytes of multi-byte UTF-8 letters are
      // refused.
      for (size_t i = 0; i < n; ++i)
        if (data[4 + i] < 0x20 || data[4 + i] > 0x7E) return Fail(error, "a closed message's text not printable");
      out->kind = RelayKind::kClosed;
      out->why = static_cast<Why>(data[1]);
      out->who = data[2];
      out->text.assign(reinterpret_cast<const char*>(data + 4), n);
      return true;
    }
    case static_cast<uint8_t>(RelayKind::kEchoed):
      if (size != 5) return Fail(error, "an echo that is not five bytes");
      out->kind = RelayKind::kEchoed;
      out->token = Get32(data + 1);
      return true;
    default:
      return Fail(error, "a message of an unknown kind");
  }
}

// Does not check the code: the reader wants none from a host (9 bytes in all) and 4 to 8 letters
// from the others.
std::vector<uint8_t> Hello(Role role, const std::string& code, uint16_t version) {
  std::vector<uint8_t> b;
  b.reserve(9 + code.size());
  b.push_back(static_cast<uint8_t>(Kind::kHello));
  // kMagic is an array of four characters with no closing zero, so this writes exactly four bytes.
  for (char c : kMagic) b.push_back(static_cast<uint8_t>(c));
  Put16(b, version);
  b.push_back(static_cast<uint8_t>(role));
  b.push_back(static_cast<uint8_t>(code.size()));
  for (char c : code) b.push_back(static_cast<uint8_t>(c));
  return b;
}

// The size is not limited here; ReadPeerMessage refuses an empty payload or one over kMaxPayload.
std::vector<uint8_t> Send(uint8_t to, const uint8_t* payload, size_t size) {
  std::vector<uint8_t> b;
  b.reserve(size + 2);
  b.push_back(static_cast<uint8_t>(Kind::kSend));
  b.push_back(to);
  b.insert(b.end(), payload, payload + size);
  return b;
}

std::vector<uint8_t> Ping() { return {static_cast<uint8_t>(Kind::kPing)}; }

std::vector<uint8_t> Drop(uint8_t spectator) { return {static_cast<uint8_t>(Kind::kDrop), spectator}; }

std::vector<uint8_t> Echo(uint32_t token) {
  std::vector<uint8_t> b{static_cast<uint8_t>(Kind::kEcho)};
  Put32(b, token);
  return b;
}

std::vector<uint8_t> Echoed(uint32_t token) {
  std::vector<uint8_t> b{static_cast<uint8_t>(RelayKind::kEchoed)};
  Put32(b, token);
  return b;
}

// Carries kVersion itself, with no parameter for another. A code outside 4 to 8 letters would be
// written, then refused by ReadRelayMessage.
std::vector<uint8_t> Welcome(Role role, uint8_t id, uint32_t idle_ms, const std::string& code) {
  std::vector<uint8_t> b;
  b.reserve(10 + code.size());
  b.push_back(static_cast<uint8_t>(RelayKind::kWelcome));
  Put16(b, kVersion);
  b.push_back(static_cast<uint8_t>(role));
  b.push_back(id);
  Put32(b, idle_ms);
  b.push_back(static_cast<uint8_t>(code.size()));
  for (char c : code) b.push_back(static_cast<uint8_t>(c));
  return b;
}

// The same layout as Send, with the sender's id where the receiver's was, so the largest payload
// fits kMaxMessage both ways.
std::vector<uint8_t> Data(uint8_t from, const uint8_t* payload, size_t size) {
  std::vector<uint8_t> b;
  b.reserve(size + 2);
  b.push_back(static_cast<uint8_t>(RelayKind::kData));
  b.push_back(from);
  b.insert(b.end(), payload, payload + size);
  return b;
}

std::vector<uint8_t> Peer(PeerEvent event, uint8_t id) {
  return {static_cast<uint8_t>(RelayKind::kPeer), static_cast<uint8_t>(event), id};
}

std::vector<uint8_t> Closed(Why why, uint8_t who, const std::string& text) {
  // The cut keeps the length within its one byte and within what the reader takes: 250 characters
  // become 200, a message of 204 bytes. The characters are not checked, so an unprintable one
  // makes ReadRelayMessage refuse the whole message.
  const size_t n = text.size() < kMaxText ? text.size() : kMaxText;
  std::vector<uint8_t> b;
  b.reserve(4 + n);
  b.push_back(static_cast<uint8_t>(RelayKind::kClosed));
  b.push_back(static_cast<uint8_t>(why));
  b.push_back(who);
  b.push_back(static_cast<uint8_t>(n));
  for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(text[i]));
  return b;
}

}  // namespace relay
