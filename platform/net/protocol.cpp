// The net game's messages: writing them, and reading the other side's with every field
// checked (see protocol.h for the layout).
// Depends on: protocol.h. Owns: no globals.
#include "platform/net/protocol.h"

#include <algorithm>
#include <cstring>

namespace pc::net {

namespace {

// Turns a Message into wire bytes and back, and holds a peer to the order of the conversation.
// Encode appends fields with the Put helpers and checks none of them; Decode takes the same fields
// in the same order through a Cursor and checks their ranges, so a change to one layout must be
// made in both. Reader::Read puts Decode first and its own state second: flags for what has come,
// and the furthest slots, decide whether a well-formed message is allowed now. The first refusal
// sets broken_, after which nothing more is read.
constexpr uint8_t kMagic[4] = {'V', 'U', 'M', 'N'};
// Decode refuses any input kind above this, so it has to rise together with the recorded kinds.
constexpr uint8_t kLastInputKind = 4;  // RecordedInput::Kind::kBreak

void Put8(std::vector<uint8_t>& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
// Low byte first: 0x1234 goes out as 34 12. Put8's cast keeps only the low eight bits, so anything
// above 16 bits is cut off here.
void Put16(std::vector<uint8_t>& b, uint32_t v) { Put8(b, v & 0xFF); Put8(b, v >> 8); }
void Put32(std::vector<uint8_t>& b, uint32_t v) { Put16(b, v & 0xFFFF); Put16(b, v >> 16); }
void Put64(std::vector<uint8_t>& b, uint64_t v) {
  Put32(b, static_cast<uint32_t>(v));
  Put32(b, static_cast<uint32_t>(v >> 32));
}
// The length goes in a single byte, which is enough for kMaxNameBytes (32) and kMaxTextBytes
// (200).
void PutText(std::vector<uint8_t>& b, const std::string& s) {
  Put8(b, static_cast<uint32_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

// Reads fields off the front of a message; a read past its end fails, and stays failed.
class Cursor {
 public:
  Cursor(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool ok() const { return ok_; }
  bool done() const { return ok_ && n_ == 0; }
  // Reads a little-endian number of up to 8 bytes. A short read gives 0 and clears ok_, so a
  // caller can take several fields in a row and test ok() once before it relies on them.
  uint64_t Take(int bytes) {
    if (!ok_ || n_ < static_cast<size_t>(bytes)) {
      ok_ = false;
      return 0;
    }
    uint64_t v = 0;
    // Bytes 34 12 give 0x34 | 0x12 << 8 = 0x1234. The widening comes before the shift because a
    // byte promotes only to int, too narrow for the upper half of a 64-bit field.
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p_[i]) << (8 * i);
    p_ += bytes;
    n_ -= static_cast<size_t>(bytes);
    return v;
  }
  // length bytes as text, only printable ASCII
  bool Text(size_t length, std::string* out) {
    // Too few bytes leave *out alone and fail the cursor for good. An unprintable character below
    // also returns false but leaves ok_ true, so callers must test the result and not just ok().
    if (!ok_ || n_ < length) return ok_ = false;
    out->assign(reinterpret_cast<const char*>(p_), length);
    p_ += length;
    n_ -= length;
    for (char c : *out)
      if (c < 0x20 || c > 0x7E) return false;
    return true;
  }
  // Like Text without the character check, for content that may hold any byte. A length of 0
  // succeeds with an empty string, even at the end of the message.
  bool Bytes(size_t length, std::string* out) {
    if (!ok_ || n_ < length) return ok_ = false;
    out->assign(reinterpret_cast<const char*>(p_), length);
    p_ += length;
    n_ -= length;
    return true;
  }

 private:
  const uint8_t* p_;
  size_t n_;
  bool ok_ = true;
};

}  // namespace

std::vector<uint8_t> Encode(const Message& m) {
  std::vector<uint8_t> b;
  Put8(b, static_cast<uint8_t>(m.kind));
  switch (m.kind) {
    case Kind::kHello:
      b.insert(b.end(), kMagic, kMagic + 4);
      Put16(b, m.version);
      Put8(b, static_cast<uint8_t>(m.role));
      Put8(b, static_cast<uint32_t>(m.files.size()));
      for (const FileHash& f : m.files) {
        PutText(b, f.name);
        Put8(b, f.present ? 1 : 0);
        Put64(b, f.hash);
      }
      break;
    case Kind::kRefuse:
      Put8(b, static_cast<uint8_t>(m.why));
      PutText(b, m.text);
      break;
    case Kind::kStart:
      Put32(b, m.bios_ticks);
      Put16(b, m.sb_port);
      Put8(b, m.has_settings ? 1 : 0);
      // Two bytes for the length, since kMaxSettingsBytes (4096) does not fit in one.
      Put16(b, static_cast<uint32_t>(m.settings.size()));
      b.insert(b.end(), m.settings.begin(), m.settings.end());
      break;
    case Kind::kInputs:
    case Kind::kPlayed:
      Put32(b, m.slot);
      // The two kinds share a layout but for two fields: only inputs carry an ack, and only played
      // groups name a side. Decode branches the same way.
      if (m.kind == Kind::kInputs) Put32(b, m.ack);
      Put8(b, static_cast<uint32_t>(m.groups.size()));
      for (const InputGroup& g : m.groups) {
        if (m.kind == Kind::kPlayed) Put8(b, g.side);
        Put32(b, g.slot);
        Put8(b, static_cast<uint32_t>(g.inputs.size()));
        for (const NetInput& in : g.inputs) {
          Put8(b, in.kind);
          Put16(b, in.value);
        }
      }
      break;
    case Kind::kHash:
      Put32(b, m.slot);
      // No count is sent: both ends rely on kHashParts, so a change to it changes the wire format.
      for (uint64_t p : m.parts) Put64(b, p);
      break;
    case Kind::kBye:
      Put8(b, static_cast<uint8_t>(m.bye));
      Put32(b, m.slot);
      Put8(b, m.what);
      Put64(b, m.halt);
      break;
  }
  return b;
}

// Works on a local Message and moves it to *out only on success, so a refused message leaves *out
// untouched. It is const: the reader's place in the conversation is Read's concern.
bool Reader::Decode(const uint8_t* data, size_t size, Message* out, std::string* error) const {
  Cursor c(data, size);
  Message m;
  uint64_t kind = c.Take(1);
  auto bad = [&](const std::string& what) {
    *error = what;
    return false;
  };
  if (!c.ok()) return bad("an empty message");
  // Checked before the cast, so the switch below only meets the enumerators, which run without
  // gaps from kHello to kPlayed.
  if (kind < static_cast<uint64_t>(Kind::kHello) || kind > static_cast<uint64_t>(Kind::kPlayed))
    return bad("a message of unknown kind " + std::to_string(kind));
  m.kind = static_cast<Kind>(kind);
  switch (m.kind) {
    case Kind::kHello: {
      uint8_t magic[4];
      for (uint8_t& x : magic) x = static_cast<uint8_t>(c.Take(1));
      if (!c.ok() || std::memcmp(magic, kMagic, 4) != 0) return bad("not a VUMO! net game");
      m.version = static_cast<uint16_t>(c.Take(2));
      if (!c.ok()) return bad("a hello cut short");
      // This return also skips the test for leftover bytes at the end. Role and files keep their
      // defaults, which is why Read compares the role only when the versions match.
      if (m.version != kProtocolVersion) {
        *out = std::move(m);  // the rest is another version's: not read
        return true;
      }
      uint64_t role = c.Take(1), files = c.Take(1);
      if (!c.ok() || role > static_cast<uint64_t>(Role::kWatch)) return bad("a hello with a bad role");
      if (files > kMaxFiles) return bad("a hello naming too many files");
      m.role = static_cast<Role>(role);
      for (uint64_t i = 0; i < files; ++i) {
        FileHash f;
        uint64_t length = c.Take(1);
        // A length byte that is missing reads as 0 and is refused here too.
        if (length == 0 || length > kMaxNameBytes || !c.Text(length, &f.name)) return bad("a hello with a bad file name");
        uint64_t present = c.Take(1);
        f.hash = c.Take(8);
        if (!c.ok() || present > 1) return bad("a hello cut short");
        f.present = present == 1;
        m.files.push_back(f);
      }
      break;
    }
    case Kind::kRefuse: {
      uint64_t why = c.Take(1), length = c.Take(1);
      if (!c.ok() || why < 1 || why > static_cast<uint64_t>(Why::kBusy)) return bad("a refusal of unknown kind");
      if (length > kMaxTextBytes || !c.Text(length, &m.text)) return bad("a refusal with bad text");
      m.why = static_cast<Why>(why);
      break;
    }
    case Kind::kStart: {
      m.bios_ticks = static_cast<uint32_t>(c.Take(4));
      m.sb_port = static_cast<uint16_t>(c.Take(2));
      uint64_t has = c.Take(1), length = c.Take(2);
      if (!c.ok()) return bad("a start cut short");
      if (m.bios_ticks >= kTicksPerDay) return bad("a start with a BIOS clock past the end of the day");
      if (m.sb_port != 0 && (m.sb_port < 0x100 || m.sb_port > 0xFFF0)) return bad("a start with a bad card port");
      // No settings file must mean length 0, while a file that is present may be empty.
      if (has > 1 || (has == 0 && length != 0) || length > kMaxSettingsBytes || !c.Bytes(length, &m.settings))
        return bad("a start with a bad settings file");
      m.has_settings = has == 1;
      break;
    }
    case Kind::kInputs:
    case Kind::kPlayed: {
      const bool played = m.kind == Kind::kPlayed;
      m.slot = static_cast<uint32_t>(c.Take(4));
      if (!played) m.ack = static_cast<uint32_t>(c.Take(4));
      uint64_t groups = c.Take(1);
      if (!c.ok() || groups > kMaxGroups) return bad("inputs with a bad count of slots");
      for (uint64_t i = 0; i < groups; ++i) {
        InputGroup g;
        if (played) {
          const uint64_t side = c.Take(1);
          if (!c.ok() || side > 1) return bad("played inputs of no side");
          g.side = static_cast<uint8_t>(side);
        }
        g.slot = static_cast<uint32_t>(c.Take(4));
        uint64_t count = c.Take(1);
        if (!c.ok() || count == 0 || count > kMaxInputs) return bad("inputs with a bad count");
        // Each side's slot once, rising; in played ones, a slot's host side before its other.
        const InputGroup* last = m.groups.empty() ? nullptr : &m.groups.back();
        // The order makes every slot unique and lets Read look at the first group alone. With
        // through at 10, played groups (slot 5, side 0), (5, 1), (7, 1) pass; (5, 1) then (5, 0)
        // is refused, and so is slot 11. In inputs a second group for slot 5 is refused outright.
        if (g.slot > m.slot ||
            (last && (g.slot < last->slot || (g.slot == last->slot && (!played || g.side <= last->side)))))
          return bad("inputs of slots out of order");
        for (uint64_t k = 0; k < count; ++k) {
          NetInput in;
          in.kind = static_cast<uint8_t>(c.Take(1));
          in.value = static_cast<uint16_t>(c.Take(2));
          if (!c.ok()) return bad("inputs cut short");
          if (in.kind > kLastInputKind) return bad("an input of unknown kind");
          g.inputs.push_back(in);
        }
        m.groups.push_back(std::move(g));
      }
      break;
    }
    case Kind::kHash:
      m.slot = static_cast<uint32_t>(c.Take(4));
      for (uint64_t& p : m.parts) p = c.Take(8);
      if (!c.ok()) return bad("a hash cut short");
      break;
    case Kind::kBye: {
      uint64_t why = c.Take(1);
      m.slot = static_cast<uint32_t>(c.Take(4));
      m.what = static_cast<uint8_t>(c.Take(1));
      m.halt = c.Take(8);
      if (!c.ok() || why > static_cast<uint64_t>(ByeWhy::kOutOfStep)) return bad("a bad bye");
      // One bit per hash part: with four parts, 15 names them all and 16 is the first value
      // refused.
      if (m.what >= 1u << kHashParts) return bad("a bye naming unknown parts");
      m.bye = static_cast<ByeWhy>(why);
      break;
    }
  }
  // Each layout must use up the message exactly.
  if (!c.done()) return bad("a message with bytes past its end");
  *out = std::move(m);
  return true;
}

bool Reader::Read(const uint8_t* data, size_t size, Message* out, std::string* error) {
  auto refuse = [&](const std::string& what) {
    broken_ = true;
    *error = what;
    return false;
  };
  // Tested before anything else, so the failure lasts for the reader's lifetime.
  if (broken_) return refuse("nothing is read after a bad message");
  if (size > kMaxMessageBytes) return refuse("a message of " + std::to_string(size) + " bytes");
  Message m;
  if (!Decode(data, size, &m, error)) return refuse(*error);
  if (bye_) return refuse("a message after the bye");
  // A watcher's conversation: the host's hello, start, what it played, its bye; from a
  // watcher, its hello and a bye.
  const bool follows = watching_ || peer_ == Role::kWatch;
  if (follows && (m.kind == Kind::kInputs || m.kind == Kind::kHash ||
                  (m.kind == Kind::kPlayed && !watching_) || (m.kind == Kind::kStart && !watching_)))
    return refuse("a message out of place for a watcher");
  if (!follows && m.kind == Kind::kPlayed) return refuse("a message for a watcher");
  switch (m.kind) {
    case Kind::kPlayed:
      if (!start_) return refuse("the game's messages before the start");
      // The same through again is allowed, but then only without groups: Decode keeps groups at or
      // below through, and the next test wants them above the old one. After 20, a message through
      // 25 may start at slot 21, not at 20.
      if (any_played_ && m.slot < through_) return refuse("played inputs going back");
      if (any_played_ && !m.groups.empty() && m.groups.front().slot <= through_)
        return refuse("played inputs of slots already complete");
      any_played_ = true;
      through_ = m.slot;
      break;
    case Kind::kHello:
      if (hello_) return refuse("a second hello");
      if (m.version == kProtocolVersion && m.role != peer_) return refuse("a hello from the wrong side");
      hello_ = true;
      break;
    case Kind::kRefuse:
      if (start_) return refuse("a refusal after the start");
      break;
    case Kind::kStart:
      if (!hello_ || start_ || peer_ != Role::kHost) return refuse("a start out of place");
      start_ = true;
      break;
    case Kind::kInputs:
    case Kind::kHash:
      // Inputs come by another channel, and the first may overtake the hello and the
      // start (the caller drops them then: they come again).
      if (m.kind == Kind::kHash && (!hello_ || (peer_ == Role::kHost && !start_)))
        return refuse("the game's messages before the start");
      if (m.kind == Kind::kInputs) {
        const uint32_t furthest = any_inputs_ ? through_ : 0;
        // The first comparison keeps the unsigned subtraction from wrapping when an older message
        // arrives late. With the furthest at 1000, slot 5000 passes and 5001 is refused; slot 900
        // passes and leaves through_ at 1000.
        if (m.slot > furthest && m.slot - furthest > kMaxSlotsAhead) return refuse("inputs too far ahead");
        any_inputs_ = true;
        through_ = std::max(through_, m.slot);
      } else {
        // An interval of 0 refuses every hash, and testing it first avoids a division by zero.
        // With 50, slots 0, 50 and 100 pass and 75 does not.
        if (check_every_ == 0 || m.slot % check_every_ != 0) return refuse("a hash off the check slots");
        // any_hash_ lets the first hash be for slot 0, which would otherwise not be above the
        // initial hash_slot_.
        if (any_hash_ && m.slot <= hash_slot_) return refuse("hashes out of order");
        any_hash_ = true;
        hash_slot_ = m.slot;
      }
      break;
    case Kind::kBye:
      // Accepted even before a hello or start; the bye_ test above then refuses whatever follows.
      bye_ = true;
      break;
  }
  *out = std::move(m);
  return true;
}

}  // namespace pc::net
