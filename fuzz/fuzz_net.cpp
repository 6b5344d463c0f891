// Fuzz target: the net game's message reader. The input is a conversation: a first byte
// saying which side speaks (the host, the joining side, the host to a watcher, a watcher
// to the host), then messages, each after its two-byte length. A message the
// reader takes must be within its ranges and in its place, and must come back as the same
// bytes through the writer; once it refuses one, it takes nothing more.
// Depends on: fuzz/fuzz_input.h (Check), platform/net/protocol.h. Owns: no globals.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/net/protocol.h"

using pc::net::Kind;

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int who = data[0] & 3;
  const pc::net::Role peer = who == 1 ? pc::net::Role::kJoin : who == 3 ? pc::net::Role::kWatch : pc::net::Role::kHost;
  const bool watching = who == 2;
  pc::net::Reader reader(peer, 128, watching);
  size_t at = 1;
  bool refused = false, hello = false;
  uint32_t through = 0, hash = 0;
  bool any_through = false, any_hash = false;
  while (at + 2 <= size) {
    size_t n = data[at] | data[at + 1] << 8;
    at += 2;
    n = std::min(n, size - at);
    const uint8_t* msg = data + at;
    at += n;
    pc::net::Message m;
    std::string error;
    bool ok = reader.Read(msg, n, &m, &error);
    if (refused) Check(!ok);
    if (!ok) {
      Check(!error.empty() && reader.broken());
      refused = true;
      continue;
    }
    Check(n <= pc::net::kMaxMessageBytes);
    switch (m.kind) {
      case Kind::kHello:
        Check(!hello);
        hello = true;
        if (m.version != pc::net::kProtocolVersion) continue;  // not read past its version
        Check(m.role == peer && m.files.size() <= pc::net::kMaxFiles);
        for (const auto& f : m.files) Check(!f.name.empty() && f.name.size() <= pc::net::kMaxNameBytes);
        break;
      case Kind::kStart:
        Check(peer == pc::net::Role::kHost && m.bios_ticks < pc::net::kTicksPerDay);
        Check(m.settings.size() <= pc::net::kMaxSettingsBytes && (m.has_settings || m.settings.empty()));
        break;
      case Kind::kInputs: {
        Check(!watching && peer != pc::net::Role::kWatch);
        Check(m.slot <= (any_through ? through : 0) || m.slot - (any_through ? through : 0) <= pc::net::kMaxSlotsAhead);
        Check(m.groups.size() <= pc::net::kMaxGroups);
        uint32_t last = 0;
        for (size_t g = 0; g < m.groups.size(); ++g) {
          Check(m.groups[g].slot <= m.slot && (g == 0 || m.groups[g].slot > last));
          last = m.groups[g].slot;
          Check(!m.groups[g].inputs.empty() && m.groups[g].inputs.size() <= pc::net::kMaxInputs);
          for (const auto& in : m.groups[g].inputs) Check(in.kind <= 4);
        }
        any_through = true;
        through = std::max(through, m.slot);
        break;
      }
      case Kind::kPlayed: {
        Check(watching && (!any_through || m.slot >= through) && m.groups.size() <= pc::net::kMaxGroups);
        for (size_t g = 0; g < m.groups.size(); ++g) {
          const auto& x = m.groups[g];
          Check(x.side <= 1 && x.slot <= m.slot && (!any_through || x.slot > through));
          if (g > 0) {
            const auto& before = m.groups[g - 1];
            Check(x.slot > before.slot || (x.slot == before.slot && x.side > before.side));
          }
          Check(!x.inputs.empty() && x.inputs.size() <= pc::net::kMaxInputs);
        }
        any_through = true;
        through = m.slot;
        break;
      }
      case Kind::kHash:
        Check(!watching && peer != pc::net::Role::kWatch);
        Check(m.slot % 128 == 0 && (!any_hash || m.slot > hash));
        any_hash = true;
        hash = m.slot;
        break;
      default: break;
    }
    // What was taken is written back as the same bytes.
    std::vector<uint8_t> back = pc::net::Encode(m);
    Check(back.size() == n && std::memcmp(back.data(), msg, n) == 0);
  }
  return 0;
}
