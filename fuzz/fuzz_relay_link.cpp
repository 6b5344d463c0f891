// Fuzz target: the window's reading of the relay's messages. The input: a first byte
// saying which side this is (hosting, joining, watching), then the relay's messages, each
// after its two-byte length, with what the net game does between them (its events read,
// messages sent to the other player and the watchers). A message out of its ranges or its
// place ends the link, named, and nothing after it is taken; every event stays in its
// ranges.
// Depends on: fuzz/fuzz_input.h (Check), platform/net/relay_link.h, relay_wire.h. Owns: no globals.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/net/relay_link.h"
#include "platform/net/relay_wire.h"

using pc::net::RelayLink;
using pc::net::Transport;

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const RelayLink::Side side = data[0] % 3 == 0 ? RelayLink::Side::kHost
                               : data[0] % 3 == 1 ? RelayLink::Side::kJoin : RelayLink::Side::kWatch;
  auto link = RelayLink::Unconnected(side, "ABCD");
  link->set_max_message(8192);
  size_t at = 1;
  bool lost = false;
  while (at + 2 <= size) {
    size_t n = data[at] | data[at + 1] << 8;
    at += 2;
    n = std::min(n, size - at);
    link->Feed(data + at, n);
    at += n;
    std::vector<uint8_t> m;
    for (;;) {
      const Transport::Event e = link->Service(0, &m);
      if (e == Transport::Event::kNone) break;
      if (e == Transport::Event::kMessage) Check(!m.empty() && m.size() <= 8193);
      if (e == Transport::Event::kLost) {
        Check(!lost);  // said once
        lost = true;
        Check(!link->connected());
      }
    }
    Transport::GuestEvent g;
    while (link->NextGuestEvent(&g)) {
      Check(side == RelayLink::Side::kHost && g.guest >= relay::kFirstSpectatorId && g.guest < relay::kNobody);
      if (g.kind == Transport::GuestEvent::Kind::kMessage) Check(!g.message.empty() && g.message.size() <= 8193);
      link->SendToGuest(g.guest, {1, 2});
    }
    link->Send({3});
    if (!link->room().empty()) Check(relay::ValidCode(link->room()));
  }
  return 0;
}
