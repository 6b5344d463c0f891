// Tests of the net game's link through the relay as the game uses it: its round trip timed
// by the relay's echo, on a clock of the test's, over a relay that answers late (and the
// input delay the game takes from it); an echo the link never asked for; and a host that
// lets a watcher go through a real relay, what it sent the watcher first still arriving.
// Depends on: platform/net/relay_link.h, relay_wire.h, net_host.h (NetInputDelay),
// relay/relay_process.h, GoogleTest, the program VUMO_RELAY_BINARY. Owns: no globals.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/net_host.h"
#include "platform/net/relay_link.h"
#include "platform/net/relay_wire.h"
#include "relay/relay_process.h"

namespace {

using pc::net::RelayLink;
using pc::net::Transport;
using Bytes = std::vector<uint8_t>;

// The echoes among what the link sent the relay since last asked (other messages skipped).
std::vector<uint32_t> EchoesSent(RelayLink& link) {
  std::vector<uint32_t> tokens;
  Bytes b;
  while (link.TakeSent(&b)) {
    relay::PeerMessage m;
    std::string error;
    EXPECT_TRUE(relay::ReadPeerMessage(b.data(), b.size(), &m, &error)) << error;
    if (m.kind == relay::Kind::kEcho) tokens.push_back(m.token);
  }
  return tokens;
}

void Feed(RelayLink& link, const Bytes& b) { link.Feed(b.data(), b.size()); }

TEST(RelayLink, ItsRoundTripAndInputDelayFollowARelayThatAnswersLate) {
  struct Case {
    int64_t answer_ms;  // the relay's answer, this long after each echo
    // After the first answer: the other side's round trip (twice this side's), its
    // variance, the input delay in slots; then the same after 40 answers alike.
    uint32_t first_rtt, first_variance, first_slots;
    uint32_t rtt, variance, slots;
  };
  const Case cases[] = {
      {0, 0, 0, 7, 0, 0, 7},            // loopback: one frame, the least
      {25, 50, 25, 23, 50, 0, 15},      // three frames while it is new, then two
      {60, 120, 60, 39, 120, 0, 31},    // five frames while it is new, then four
      {150, 300, 150, 80, 300, 0, 63},  // the longest while it is new, then eight frames
      {400, 800, 400, 80, 800, 0, 80},  // past the longest delay: the longest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer_ms);
    int64_t now_us = 1'000'000;
    auto link = RelayLink::Unconnected(RelayLink::Side::kJoin, "ABCD", [&] { return now_us; });
    Feed(*link, relay::Welcome(relay::Role::kPlayer, relay::kPlayerId, 10000, "ABCD"));
    Bytes m;
    ASSERT_EQ(link->Service(0, &m), Transport::Event::kConnected);
    EXPECT_EQ(link->round_trip_ms(), 0u);  // unknown until the first answer
    for (int i = 0; i < 40; ++i) {
      const std::vector<uint32_t> asked = EchoesSent(*link);
      ASSERT_EQ(asked.size(), 1u) << "echo " << i;
      // One at a time: while the answer is on its way, however long, no other goes.
      now_us += c.answer_ms * 1000;
      ASSERT_EQ(link->Service(0, &m), Transport::Event::kNone);
      ASSERT_TRUE(EchoesSent(*link).empty()) << "echo " << i;
      Feed(*link, relay::Echoed(asked[0]));
      ASSERT_EQ(link->Service(0, &m), Transport::Event::kNone);
      if (i == 0) {
        EXPECT_EQ(link->round_trip_ms(), c.first_rtt);
        EXPECT_EQ(link->round_trip_variance_ms(), c.first_variance);
        EXPECT_EQ(pc::NetInputDelay(link->round_trip_ms(), link->round_trip_variance_ms()).slots, c.first_slots);
      }
      // The next goes a quarter second after this one went, not before.
      const int64_t next_us = now_us - c.answer_ms * 1000 + 250'000;
      if (now_us < next_us - 1) {
        now_us = next_us - 1;
        link->Service(0, &m);
        ASSERT_TRUE(EchoesSent(*link).empty()) << "echo " << i;
      }
      now_us = std::max(now_us, next_us);
      link->Service(0, &m);
    }
    EXPECT_EQ(link->round_trip_ms(), c.rtt);
    EXPECT_EQ(link->round_trip_variance_ms(), c.variance);
    EXPECT_EQ(pc::NetInputDelay(link->round_trip_ms(), link->round_trip_variance_ms()).slots, c.slots);
    EXPECT_TRUE(link->connected());
  }
}

TEST(RelayLink, AnEchoItNeverAskedForEndsTheLinkNamed) {
  int64_t now_us = 0;
  auto link = RelayLink::Unconnected(RelayLink::Side::kHost, "", [&] { return now_us; });
  Feed(*link, relay::Welcome(relay::Role::kHost, relay::kHostId, 10000, "WXYZ"));
  Bytes m;
  ASSERT_EQ(link->Service(0, &m), Transport::Event::kNone);
  const std::vector<uint32_t> asked = EchoesSent(*link);
  ASSERT_EQ(asked.size(), 1u);
  Feed(*link, relay::Echoed(asked[0]));
  Feed(*link, relay::Echoed(asked[0]));  // the same token twice: the second was not asked
  ASSERT_EQ(link->Service(0, &m), Transport::Event::kLost);
  EXPECT_EQ(link->lost_why(), "the relay sent a bad message (an echo of a token not asked)");
}

// Services the link (a hang guard of 10 s) until it says something other than kNone.
Transport::Event Next(RelayLink& link, Bytes* m) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    const Transport::Event e = link.Service(20, m);
    if (e != Transport::Event::kNone) return e;
  }
  return Transport::Event::kNone;
}

TEST(RelayLink, TheHostLetsAWatcherGoThroughARealRelayAfterWhatItSentIt) {
  relay::RelayProcess relay;
  ASSERT_TRUE(relay.Start(VUMO_RELAY_BINARY, {})) << relay.log();
  std::string error;
  bool refused = false;
  auto open = [&](RelayLink::Side side, const std::string& code) {
    auto link = RelayLink::Open(side, "127.0.0.1", static_cast<uint16_t>(relay.port()), code, &error, &refused);
    EXPECT_TRUE(link) << error;
    return link;
  };
  auto host = open(RelayLink::Side::kHost, "");
  ASSERT_TRUE(host);
  auto first = open(RelayLink::Side::kWatch, host->room());
  auto second = open(RelayLink::Side::kWatch, host->room());
  ASSERT_TRUE(first && second);
  Bytes m;
  ASSERT_EQ(Next(*first, &m), Transport::Event::kConnected);
  ASSERT_EQ(Next(*second, &m), Transport::Event::kConnected);
  std::vector<uint32_t> came;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  Transport::GuestEvent g;
  while (came.size() < 2 && std::chrono::steady_clock::now() < until) {
    host->Service(20, &m);
    while (host->NextGuestEvent(&g)) {
      ASSERT_EQ(g.kind, Transport::GuestEvent::Kind::kCame);
      came.push_back(g.guest);
    }
  }
  ASSERT_EQ(came, (std::vector<uint32_t>{2, 3}));

  // The first is told why, and let go; what is sent it after that goes nowhere.
  host->SendToGuest(2, {'w', 'h', 'y'});
  host->DropGuest(2, 0);
  host->SendToGuest(2, {'l', 'a', 't', 'e'});
  host->SendToGuest(3, {'o', 'n'});
  host->Flush();
  ASSERT_EQ(Next(*first, &m), Transport::Event::kMessage);
  EXPECT_EQ(m, (Bytes{'w', 'h', 'y'}));
  ASSERT_EQ(Next(*first, &m), Transport::Event::kLost);
  EXPECT_EQ(first->lost_why(), "the relay closed the connection (the host let spectator 2 go)");
  ASSERT_EQ(Next(*second, &m), Transport::Event::kMessage);
  EXPECT_EQ(m, (Bytes{'o', 'n'}));

  // The host hears the relay's news of it, which it takes for no loss of its own, and goes on.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(host->Service(20, &m), Transport::Event::kNone);
  host->SendToGuest(3, {'s', 't', 'i', 'l', 'l'});
  host->Flush();
  ASSERT_EQ(Next(*second, &m), Transport::Event::kMessage);
  EXPECT_EQ(m, (Bytes{'s', 't', 'i', 'l', 'l'}));
  EXPECT_FALSE(host->NextGuestEvent(&g));
  EXPECT_EQ(host->lost_why(), "");
  EXPECT_NE(relay.log().find("room 1 opened"), std::string::npos) << relay.log();
}

}  // namespace
