// Tests of vumo-relay as players meet it: a real relay process on loopback and scripted
// peers on the relay's client. Rooms opened and joined, messages forwarded in order, the
// spectators' stream, a spectator let go by its host, every refusal with its reason, the
// time-outs (set small by the relay's own options), the log, the options and the codes of
// a relay of several, a flood that goes on past its refusal.
// Depends on: relay/client.h, relay/relay_process.h, platform/net/relay_wire.h, GoogleTest, the program
// VUMO_RELAY. Owns: no globals.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "relay/client.h"
#include "relay/relay_process.h"
#include "platform/net/relay_wire.h"

namespace relay {
namespace {

constexpr int64_t kGuardMs = 20000;  // a hang guard only

using Bytes = std::vector<uint8_t>;

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes SendText(uint8_t to, const std::string& s) { return Send(to, reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class Relay : public ::testing::Test {
 protected:
  void StartRelay(const std::vector<std::string>& options = {}) {
    ASSERT_TRUE(relay_.Start(VUMO_RELAY, options)) << relay_.log();
  }
  std::unique_ptr<Client> Connect() { return std::make_unique<Client>(loop_, "127.0.0.1", relay_.port()); }

  // The client's n-th message from the relay (1 the first), or null if it does not come.
  const RelayMessage* Nth(Client& c, size_t n) {
    loop_.RunUntil([&] { return c.received().size() >= n || c.state() == Client::State::kClosed; }, kGuardMs);
    return c.received().size() >= n ? &c.received()[n - 1] : nullptr;
  }
  // The closed message the relay ended the client's connection with (and the connection
  // closed after it), or null.
  const RelayMessage* ClosedWith(Client& c) {
    loop_.RunUntil([&] { return c.state() == Client::State::kClosed; }, kGuardMs);
    if (c.state() != Client::State::kClosed || c.received().empty()) return nullptr;
    const RelayMessage& m = c.received().back();
    return m.kind == RelayKind::kClosed ? &m : nullptr;
  }
  // A host's room: its code.
  std::string Host(Client& host) {
    host.SendRaw(Hello(Role::kHost, ""));
    const RelayMessage* w = Nth(host, 1);
    if (!w || w->kind != RelayKind::kWelcome) return "";
    EXPECT_EQ(w->role, Role::kHost);
    EXPECT_EQ(w->id, kHostId);
    return w->code;
  }
  // The player (or a spectator) in the host's room: its id.
  int Join(Client& host, Client& peer, const std::string& code, Role role) {
    const size_t seen = host.received().size();
    peer.SendRaw(Hello(role, code));
    const RelayMessage* w = Nth(peer, 1);
    if (!w || w->kind != RelayKind::kWelcome) return -1;
    EXPECT_EQ(w->role, role);
    EXPECT_EQ(w->code, code);
    const RelayMessage* arrived = Nth(host, seen + 1);
    EXPECT_TRUE(arrived && arrived->kind == RelayKind::kPeer && arrived->event == PeerEvent::kArrived &&
                arrived->id == w->id);
    return w->id;
  }
  // Waits until the client has n messages.
  bool Has(Client& c, size_t n) {
    return loop_.RunUntil([&] { return c.received().size() >= n; }, kGuardMs);
  }

  RelayProcess relay_;
  ClientLoop loop_;
};

TEST_F(Relay, ARoomIsOpenedJoinedAndForwardsBothWaysInOrder) {
  StartRelay();
  auto host = Connect(), player = Connect();
  const std::string code = Host(*host);
  ASSERT_TRUE(ValidCode(code)) << code;
  ASSERT_EQ(code.size(), 4u);
  ASSERT_EQ(Join(*host, *player, code, Role::kPlayer), kPlayerId);

  // Each side sends 200 numbered payloads of the sizes a net game's messages take, the
  // smallest and the largest among them; each arrives whole, once, in order, from its side.
  const size_t sizes[] = {1, 9, 37, 200, kMaxPayload};
  auto payload = [&](int side, int i) {
    Bytes b(sizes[i % 5]);
    for (size_t j = 0; j < b.size(); ++j) b[j] = static_cast<uint8_t>(side * 101 + i * 7 + j);
    return b;
  };
  for (int i = 0; i < 200; ++i) {
    Bytes a = payload(0, i), b = payload(1, i);
    host->SendRaw(Send(kPlayerId, a.data(), a.size()));
    player->SendRaw(Send(kHostId, b.data(), b.size()));
  }
  const size_t host_before = host->received().size(), player_before = player->received().size();
  ASSERT_TRUE(Has(*host, host_before + 200));
  ASSERT_TRUE(Has(*player, player_before + 200));
  for (int i = 0; i < 200; ++i) {
    const RelayMessage& to_player = player->received()[player_before + i];
    const RelayMessage& to_host = host->received()[host_before + i];
    ASSERT_EQ(to_player.kind, RelayKind::kData);
    EXPECT_EQ(to_player.from, kHostId);
    ASSERT_EQ(to_player.payload, payload(0, i)) << "message " << i << " to the player";
    ASSERT_EQ(to_host.kind, RelayKind::kData);
    EXPECT_EQ(to_host.from, kPlayerId);
    ASSERT_EQ(to_host.payload, payload(1, i)) << "message " << i << " to the host";
  }

  // The host leaves: the player is told, and the room's two lines are in the log, without
  // its code.
  host->Close();
  const RelayMessage* closed = ClosedWith(*player);
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->why, Why::kLeft);
  EXPECT_EQ(closed->who, kHostId);
  relay_.Stop();
  const std::string log = relay_.log();
  EXPECT_NE(log.find("vumo-relay: room 1 opened (1 open)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("vumo-relay: room 1 closed after "), std::string::npos) << log;
  EXPECT_NE(log.find(": the host left (0 open)\n"), std::string::npos) << log;
  EXPECT_EQ(log.find(code), std::string::npos) << log;
}

TEST_F(Relay, SpectatorsGetTheHostsStreamAndNothingElse) {
  StartRelay();
  auto host = Connect(), player = Connect(), first = Connect(), second = Connect();
  const std::string code = Host(*host);
  ASSERT_EQ(Join(*host, *player, code, Role::kPlayer), kPlayerId);
  ASSERT_EQ(Join(*host, *first, code, Role::kSpectator), 2);

  host->SendRaw(SendText(2, "the game so far"));  // to the first spectator alone
  host->SendRaw(SendText(kEverySpectator, "live 1"));
  host->SendRaw(SendText(kPlayerId, "to the player"));
  player->SendRaw(SendText(kHostId, "from the player"));
  first->SendRaw(SendText(kHostId, "hello from a spectator"));
  ASSERT_TRUE(Has(*first, 3));
  ASSERT_TRUE(Has(*player, 2));
  ASSERT_TRUE(Has(*host, 5));  // welcome, two arrivals, two messages

  // A later spectator gets a new id and what is sent to every spectator from then on.
  ASSERT_EQ(Join(*host, *second, code, Role::kSpectator), 3);
  host->SendRaw(SendText(kEverySpectator, "live 2"));
  ASSERT_TRUE(Has(*second, 2));
  ASSERT_TRUE(Has(*first, 4));

  // The first leaves: the host is told, and what it sends to it then goes nowhere.
  first->Close();
  ASSERT_TRUE(Has(*host, 7));
  host->SendRaw(SendText(2, "too late"));
  host->SendRaw(SendText(kPlayerId, "still on"));
  ASSERT_TRUE(Has(*player, 3));

  auto texts = [](Client& c, size_t from) {
    std::vector<std::string> out;
    for (size_t i = from; i < c.received().size(); ++i) {
      const RelayMessage& m = c.received()[i];
      if (m.kind == RelayKind::kData) out.push_back(std::to_string(m.from) + ":" + Str(m.payload));
      if (m.kind == RelayKind::kPeer) out.push_back(std::string(m.event == PeerEvent::kArrived ? "+" : "-") + std::to_string(m.id));
      if (m.kind == RelayKind::kClosed) out.push_back("closed");
    }
    return out;
  };
  EXPECT_EQ(texts(*first, 1), (std::vector<std::string>{"0:the game so far", "0:live 1", "0:live 2"}));
  EXPECT_EQ(texts(*second, 1), (std::vector<std::string>{"0:live 2"}));
  EXPECT_EQ(texts(*player, 1), (std::vector<std::string>{"0:to the player", "0:still on"}));
  EXPECT_EQ(texts(*host, 1), (std::vector<std::string>{"+1", "+2", "1:from the player", "2:hello from a spectator",
                                                        "+3", "-2"}));
}

TEST_F(Relay, TheHostLetsASpectatorGoAfterWhatItSentIt) {
  StartRelay();
  auto host = Connect(), player = Connect(), first = Connect(), second = Connect();
  const std::string code = Host(*host);
  ASSERT_EQ(Join(*host, *player, code, Role::kPlayer), kPlayerId);
  ASSERT_EQ(Join(*host, *first, code, Role::kSpectator), 2);
  ASSERT_EQ(Join(*host, *second, code, Role::kSpectator), 3);
  // A refusal of the net game's, then the drop: the spectator reads the one, then is let go.
  host->SendRaw(SendText(2, "turned away"));
  host->SendRaw(Drop(2));
  const RelayMessage* dropped = ClosedWith(*first);
  ASSERT_TRUE(dropped);
  ASSERT_EQ(first->received().size(), 3u);  // welcome, the refusal, closed
  EXPECT_EQ(Str(first->received()[1].payload), "turned away");
  EXPECT_EQ(dropped->why, Why::kDropped);
  EXPECT_EQ(dropped->who, 2);
  EXPECT_EQ(dropped->text, "the host let spectator 2 go");
  // The host is told it left, as any spectator; a second drop of it is late, not wrong; the
  // game goes on for the others.
  ASSERT_TRUE(Has(*host, 5));
  EXPECT_EQ(host->received()[4].kind, RelayKind::kPeer);
  EXPECT_EQ(host->received()[4].event, PeerEvent::kLeft);
  EXPECT_EQ(host->received()[4].id, 2);
  host->SendRaw(Drop(2));
  host->SendRaw(SendText(kEverySpectator, "live"));
  host->SendRaw(SendText(kPlayerId, "on"));
  ASSERT_TRUE(Has(*second, 2));
  EXPECT_EQ(Str(second->received()[1].payload), "live");
  ASSERT_TRUE(Has(*player, 2));
  EXPECT_EQ(Str(player->received()[1].payload), "on");
  EXPECT_EQ(host->state(), Client::State::kOpen);
}

// Where the peer that sends the bad message stands.
enum class From { kNew, kNewBesideARoom, kHost, kPlayer, kSpectator };

struct Refusal {
  const char* what;
  std::vector<std::string> options;
  From from;
  std::function<Bytes(const std::string& code)> message;
  bool binary;
  Why why;
};

TEST_F(Relay, RefusesWithItsReasonAndClosesThePlayersRoom) {
  const Bytes big(kMaxPayload + 1, 7);
  const Refusal cases[] = {
      {"an unknown kind", {}, From::kNew, [](auto&) { return Bytes{9}; }, true, Why::kMalformed},
      {"an empty message", {}, From::kNew, [](auto&) { return Bytes{}; }, true, Why::kMalformed},
      {"a send before the hello", {}, From::kNew, [](auto&) { return SendText(1, "x"); }, true, Why::kMalformed},
      {"a text message", {}, From::kNew, [](auto&) { return Hello(Role::kHost, ""); }, false, Why::kMalformed},
      {"the wrong magic", {}, From::kNew, [](auto&) { Bytes b = Hello(Role::kHost, ""); b[4] = 'X'; return b; }, true,
       Why::kMalformed},
      {"an unknown role", {}, From::kNew, [](auto&) { Bytes b = Hello(Role::kHost, ""); b[7] = 3; return b; }, true,
       Why::kMalformed},
      {"another version", {}, From::kNew, [](auto&) { return Hello(Role::kHost, "", 1); }, true, Why::kVersion},
      {"another version's role", {}, From::kNew, [](auto&) { Bytes b = Hello(Role::kHost, "", 1); b[7] = 7; return b; },
       true, Why::kVersion},
      {"a letter codes do not use", {}, From::kNewBesideARoom, [](auto&) { return Hello(Role::kPlayer, "ABCO"); }, true,
       Why::kMalformed},
      {"a code of three letters", {}, From::kNewBesideARoom, [](auto&) { return Hello(Role::kPlayer, "ABC"); }, true,
       Why::kMalformed},
      {"an unknown room", {}, From::kNewBesideARoom,
       [](const std::string& code) { std::string c = code; c[0] = c[0] == 'A' ? 'B' : 'A'; return Hello(Role::kPlayer, c); },
       true, Why::kUnknownRoom},
      {"a second player", {}, From::kNewBesideARoom, [](const std::string& code) { return Hello(Role::kPlayer, code); },
       true, Why::kRoomFull},
      {"a spectator too many", {"--spectators", "1"}, From::kNewBesideARoom,
       [](const std::string& code) { return Hello(Role::kSpectator, code); }, true, Why::kRoomFull},
      {"a room too many", {"--max-rooms", "1"}, From::kNewBesideARoom, [](auto&) { return Hello(Role::kHost, ""); },
       true, Why::kRelayFull},
      {"an oversized message", {}, From::kHost, [&](auto&) { return Send(kPlayerId, big.data(), big.size()); }, true,
       Why::kOversized},
      {"a second hello", {}, From::kPlayer, [](const std::string& code) { return Hello(Role::kPlayer, code); }, true,
       Why::kMalformed},
      {"a send to itself", {}, From::kHost, [](auto&) { return SendText(kHostId, "x"); }, true, Why::kMalformed},
      {"a send to a spectator never there", {}, From::kHost, [](auto&) { return SendText(9, "x"); }, true,
       Why::kMalformed},
      {"the player's send past the host", {}, From::kPlayer, [](auto&) { return SendText(2, "x"); }, true,
       Why::kMalformed},
      {"a send without a payload", {}, From::kPlayer, [](auto&) { return Bytes{2, 0}; }, true, Why::kMalformed},
      {"a text message in a game", {}, From::kPlayer, [](auto&) { return SendText(0, "x"); }, false, Why::kMalformed},
      {"a spectator's send to the player", {}, From::kSpectator, [](auto&) { return SendText(kPlayerId, "x"); }, true,
       Why::kMalformed},
      {"a drop of the player", {}, From::kHost, [](auto&) { return Drop(kPlayerId); }, true, Why::kMalformed},
      {"a drop of a spectator never there", {}, From::kHost, [](auto&) { return Drop(9); }, true, Why::kMalformed},
      {"a drop without its spectator", {}, From::kHost, [](auto&) { return Bytes{4}; }, true, Why::kMalformed},
      {"the player's drop", {}, From::kPlayer, [](auto&) { return Drop(2); }, true, Why::kMalformed},
      {"a spectator's drop", {}, From::kSpectator, [](auto&) { return Drop(2); }, true, Why::kMalformed},
      {"an echo before the hello", {}, From::kNew, [](auto&) { return Echo(1); }, true, Why::kMalformed},
      {"an echo without its whole token", {}, From::kPlayer, [](auto&) { return Bytes{5, 1, 2, 3}; }, true,
       Why::kMalformed},
      {"an echo past its token", {}, From::kSpectator, [](auto&) { Bytes b = Echo(1); b.push_back(0); return b; }, true,
       Why::kMalformed},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    RelayProcess relay;
    ASSERT_TRUE(relay.Start(VUMO_RELAY, c.options));
    auto connect = [&] { return std::make_unique<Client>(loop_, "127.0.0.1", relay.port()); };
    auto host = connect(), player = connect(), spectator = connect(), sender = connect();
    std::string code;
    if (c.from != From::kNew) {
      host->SendRaw(Hello(Role::kHost, ""));
      ASSERT_TRUE(Nth(*host, 1));
      code = host->received()[0].code;
      player->SendRaw(Hello(Role::kPlayer, code));
      spectator->SendRaw(Hello(Role::kSpectator, code));
      ASSERT_TRUE(Has(*player, 1));
      ASSERT_TRUE(Has(*spectator, 1));
      ASSERT_TRUE(Has(*host, 3));
    }
    Client& from = c.from == From::kHost ? *host
                   : c.from == From::kPlayer ? *player
                   : c.from == From::kSpectator ? *spectator
                                                : *sender;
    from.SendRaw(c.message(code), c.binary);
    const RelayMessage* refused = ClosedWith(from);
    ASSERT_TRUE(refused) << from.error();
    EXPECT_EQ(refused->why, c.why) << refused->text;
    if (c.why == Why::kVersion) {
      EXPECT_EQ(refused->text, "this relay speaks relay protocol version 2, the peer version 1");
    }
    // A player refused closes the room, and everyone in it is told who and why.
    if (c.from == From::kHost || c.from == From::kPlayer) {
      const uint8_t who = c.from == From::kHost ? kHostId : kPlayerId;
      for (Client* other : {host.get(), player.get(), spectator.get()}) {
        const RelayMessage* told = ClosedWith(*other);
        ASSERT_TRUE(told);
        EXPECT_EQ(told->why, c.why);
        EXPECT_EQ(told->who, who);
      }
    } else if (c.from == From::kSpectator) {
      // A spectator refused goes alone: the host is told it left, and the game goes on.
      ASSERT_TRUE(Has(*host, 4));
      EXPECT_EQ(host->received()[3].kind, RelayKind::kPeer);
      EXPECT_EQ(host->received()[3].event, PeerEvent::kLeft);
      host->SendRaw(SendText(kPlayerId, "on"));
      ASSERT_TRUE(Has(*player, 2));
      EXPECT_EQ(player->received()[1].kind, RelayKind::kData);
    }
  }
}

TEST_F(Relay, APeerOverItsRateIsRefusedAndItsRoomClosed) {
  // Ten messages a second: the eleventh of a burst is one too many (the burst is sent at
  // once; only a pause of a tenth of a second in it would let it through). The burst ends
  // with the one refused: a message still on its way when the relay closes would make the
  // player's side reset the connection and lose the relay's last word unread.
  StartRelay({"--rate", "10"});
  auto host = Connect(), player = Connect();
  const std::string code = Host(*host);
  ASSERT_EQ(Join(*host, *player, code, Role::kPlayer), kPlayerId);  // the player's hello: its first of ten
  for (int i = 0; i < 10; ++i) player->SendRaw(SendText(kHostId, std::to_string(i)));
  const RelayMessage* refused = ClosedWith(*player);
  ASSERT_TRUE(refused) << "the player's link: " << (player->error().empty() ? "no error" : player->error()) << ", "
                       << player->received().size() << " messages received";
  EXPECT_EQ(refused->why, Why::kTooFrequent);
  EXPECT_EQ(refused->text, "the joining player sent over 10 messages a second");
  const RelayMessage* told = ClosedWith(*host);
  ASSERT_TRUE(told);
  EXPECT_EQ(told->why, Why::kTooFrequent);
  EXPECT_EQ(told->who, kPlayerId);
  size_t forwarded = 0;
  for (auto& m : host->received()) forwarded += m.kind == RelayKind::kData;
  EXPECT_EQ(forwarded, 9u);
}

TEST_F(Relay, AnEchoIsAnsweredToItsSenderAloneAndTooManyAreRefused) {
  StartRelay();
  auto host = Connect(), player = Connect(), spectator = Connect();
  const std::string code = Host(*host);
  ASSERT_EQ(Join(*host, *player, code, Role::kPlayer), kPlayerId);
  ASSERT_EQ(Join(*host, *spectator, code, Role::kSpectator), 2);
  // Each asks with tokens of its own: each token comes back to its sender alone, whole and
  // in the order asked.
  const uint32_t tokens[] = {0, 1, 0x80000000u, 0xFFFFFFFFu};
  Client* peers[] = {host.get(), player.get(), spectator.get()};
  const size_t before[] = {host->received().size(), player->received().size(), spectator->received().size()};
  for (uint32_t t : tokens) {
    for (int p = 0; p < 3; ++p) peers[p]->SendRaw(Echo(t + static_cast<uint32_t>(p)));
  }
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    ASSERT_TRUE(Has(*peers[p], before[p] + 4));
    for (size_t i = 0; i < 4; ++i) {
      const RelayMessage& m = peers[p]->received()[before[p] + i];
      ASSERT_EQ(m.kind, RelayKind::kEchoed);
      EXPECT_EQ(m.token, tokens[i] + static_cast<uint32_t>(p));
    }
  }
  // Twenty echoes a second at most, within the messages' own rate: in a second room, the
  // player's burst of 21 (sent at once, as the rate's own test does) ends with the one
  // refused, which closes the room; the first room goes on.
  auto host2 = Connect(), player2 = Connect();
  const std::string code2 = Host(*host2);
  ASSERT_EQ(Join(*host2, *player2, code2, Role::kPlayer), kPlayerId);
  for (uint32_t i = 0; i < 21; ++i) player2->SendRaw(Echo(100 + i));
  const RelayMessage* refused = ClosedWith(*player2);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->why, Why::kTooFrequent);
  EXPECT_EQ(refused->text, "the joining player sent over 20 echoes a second");
  size_t echoed = 0;
  for (auto& m : player2->received()) echoed += m.kind == RelayKind::kEchoed;
  EXPECT_EQ(echoed, 20u);
  const RelayMessage* told = ClosedWith(*host2);
  ASSERT_TRUE(told);
  EXPECT_EQ(told->why, Why::kTooFrequent);
  EXPECT_EQ(told->who, kPlayerId);
  // The first room goes on, and nobody in it had an answer that was not its own.
  host->SendRaw(SendText(kPlayerId, "on"));
  host->SendRaw(SendText(kEverySpectator, "on"));
  ASSERT_TRUE(Has(*player, before[1] + 5));
  ASSERT_TRUE(Has(*spectator, before[2] + 5));
  EXPECT_EQ(Str(player->received()[before[1] + 4].payload), "on");
  EXPECT_EQ(Str(spectator->received()[before[2] + 4].payload), "on");
  EXPECT_EQ(host->received().size(), before[0] + 4);
}

TEST_F(Relay, TimeOutsCloseWhatWaitsTooLongAndSayWhy) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    int peers;  // 0: a connection that says nothing; 1: a host alone; 2: host and player
    int64_t host_waits_ms;  // before the player joins (the host quiet all the while)
    Why why;
    uint8_t who;
    const char* text;
  };
  const Case cases[] = {
      {"a silent player", {"--idle-timeout", "2"}, 2, 0, Why::kSilent, kPlayerId,
       "the joining player sent nothing for 2.0 s"},
      // Waiting is not silence: the host's time starts when its player comes.
      {"a silent player of a host that waited", {"--idle-timeout", "2"}, 2, 2500, Why::kSilent, kPlayerId,
       "the joining player sent nothing for 2.0 s"},
      {"a host nobody joins", {"--wait-timeout", "0.3"}, 1, 0, Why::kNobodyJoined, kNobody, "nobody joined in 0.3 s"},
      {"a connection without a hello", {"--hello-timeout", "0.3"}, 0, 0, Why::kNoHello, kNobody,
       "nothing was said for 0.3 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RelayProcess relay;
    ASSERT_TRUE(relay.Start(VUMO_RELAY, c.options));
    auto host = std::make_unique<Client>(loop_, "127.0.0.1", relay.port());
    auto player = std::make_unique<Client>(loop_, "127.0.0.1", relay.port());
    if (c.peers >= 1) {
      host->SendRaw(Hello(Role::kHost, ""));
      ASSERT_TRUE(Nth(*host, 1));
    }
    if (c.peers == 2) {
      const int64_t until = NowMs() + c.host_waits_ms;  // at least that long, however loaded
      loop_.RunUntil([&] { return NowMs() >= until; }, kGuardMs);
      player->SendRaw(Hello(Role::kPlayer, host->received()[0].code));
      ASSERT_TRUE(Has(*player, 1));
    }
    // The host keeps talking (from half a second on, as a host may take a moment to answer
    // its player); the player says nothing after its hello.
    int64_t next_ping = NowMs() + 500;
    loop_.RunUntil(
        [&] {
          if (c.peers == 2 && host->state() == Client::State::kOpen && NowMs() >= next_ping) {
            host->SendRaw(Ping());
            next_ping = NowMs() + 20;
          }
          return host->state() == Client::State::kClosed;
        },
        kGuardMs);
    const RelayMessage* closed = ClosedWith(*host);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->why, c.why);
    EXPECT_EQ(closed->who, c.who);
    EXPECT_EQ(closed->text, c.text);
    if (c.peers == 2) {
      const RelayMessage* told = ClosedWith(*player);
      ASSERT_TRUE(told);
      EXPECT_EQ(told->why, c.why);
      EXPECT_EQ(told->who, c.who);
    }
    relay.Stop();
    if (c.peers >= 1) {
      EXPECT_NE(relay.log().find(std::string(": ") + c.text + " (0 open)\n"), std::string::npos) << relay.log();
    }
  }
}

TEST_F(Relay, StoppingTellsEveryoneAndLogsEachRoomOnce) {
  StartRelay();
  std::vector<std::unique_ptr<Client>> hosts;
  for (int i = 0; i < 3; ++i) {
    hosts.push_back(Connect());
    ASSERT_TRUE(ValidCode(Host(*hosts.back())));
  }
  hosts[0]->Close();
  loop_.RunUntil([&] { return hosts[0]->state() == Client::State::kClosed; }, kGuardMs);
  loop_.RunUntil([&] { return relay_.log().find("closed") != std::string::npos; }, kGuardMs);
  // SIGTERM while the relay's loop runs: the two rooms still open hear it stop.
  const pid_t pid = relay_.pid();
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  for (int i = 1; i < 3; ++i) {
    const RelayMessage* closed = ClosedWith(*hosts[i]);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->why, Why::kShutdown);
  }
  EXPECT_EQ(relay_.Stop(), 0);
  const std::string log = relay_.log();
  size_t opened = 0, closed = 0, lines = 0;
  for (size_t at = 0; (at = log.find('\n', at)) != std::string::npos; ++at) ++lines;
  for (size_t at = 0; (at = log.find(" opened (", at)) != std::string::npos; ++at) ++opened;
  for (size_t at = 0; (at = log.find(" closed after ", at)) != std::string::npos; ++at) ++closed;
  EXPECT_EQ(opened, 3u) << log;
  EXPECT_EQ(closed, 3u) << log;
  EXPECT_EQ(lines, 7u) << log;  // and the line that says where it listens
}

TEST_F(Relay, ARelayOfSeveralHandsOutItsOwnCodesNeverTwiceWhileOpen) {
  // Relay 2 of 1000 has 235 codes of four letters: fifty rooms open at once would share
  // one if the relay did not see to it.
  StartRelay({"--shard", "2/1000", "--max-rooms", "50"});
  std::vector<std::unique_ptr<Client>> hosts;
  std::set<std::string> codes;
  for (int i = 0; i < 50; ++i) {
    hosts.push_back(Connect());
    const std::string code = Host(*hosts.back());
    ASSERT_TRUE(ValidCode(code)) << code;
    EXPECT_EQ(RelayOfCode(code, 1000), 2u) << code;
    codes.insert(code);
  }
  EXPECT_EQ(codes.size(), 50u);  // none twice while open
}

TEST_F(Relay, TwoRelaysSideBySideEachPlayerFindsItsRoomByTheCode) {
  RelayProcess relays[2];
  for (int k = 0; k < 2; ++k) ASSERT_TRUE(relays[k].Start(VUMO_RELAY, {"--shard", std::to_string(k) + "/2"}));
  // Hosts go to either relay; each player goes where its code says, the other relay
  // sends it on.
  std::vector<std::unique_ptr<Client>> hosts, players, strays;
  for (int i = 0; i < 8; ++i) {
    hosts.push_back(std::make_unique<Client>(loop_, "127.0.0.1", relays[i % 2].port()));
    const std::string code = Host(*hosts.back());
    ASSERT_TRUE(ValidCode(code));
    const uint32_t home = RelayOfCode(code, 2);
    EXPECT_EQ(home, static_cast<uint32_t>(i % 2)) << code;
    players.push_back(std::make_unique<Client>(loop_, "127.0.0.1", relays[home].port()));
    ASSERT_EQ(Join(*hosts.back(), *players.back(), code, Role::kPlayer), kPlayerId);
    hosts.back()->SendRaw(SendText(kPlayerId, "room " + std::to_string(i)));
    strays.push_back(std::make_unique<Client>(loop_, "127.0.0.1", relays[1 - home].port()));
    strays.back()->SendRaw(Hello(Role::kPlayer, code));
  }
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(Has(*players[i], 2));
    EXPECT_EQ(Str(players[i]->received()[1].payload), "room " + std::to_string(i));
    const RelayMessage* refused = ClosedWith(*strays[i]);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->why, Why::kWrongRelay);
  }
}

// Bytes straight onto a TCP connection to the relay; true if the relay then closed it.
bool ClosesAfter(int port, const std::string& bytes) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return close(fd), false;
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) break;  // the relay has stopped listening to it already
    at += static_cast<size_t>(n);
  }
  bool closed = false;
  const int64_t until = NowMs() + kGuardMs;
  char b[4096];
  while (!closed && NowMs() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = recv(fd, b, sizeof b, 0);
    closed = n <= 0;
  }
  close(fd);
  return closed;
}

TEST_F(Relay, GarbageOnTheWireIsDroppedAndTheRelayGoesOn) {
  // Each is dropped for what it is, long before a silent connection's time-out.
  StartRelay({"--hello-timeout", "600"});
  const std::string upgrade =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
      "Sec-WebSocket-Protocol: vumo-relay\r\n\r\n";
  std::string noise(65536, 0);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 2654435761u >> 13);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"bytes that are not HTTP", noise},
      {"a header without end", "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(200000, 'a')},
      {"a frame a client did not mask", upgrade + std::string("\x82\x02\x03\x00", 4)},
      {"a frame of a length past all memory",
       upgrade + std::string("\x82\xff\x7f\xff\xff\xff\xff\xff\xff\xff\x01\x02\x03\x04\x05\x06", 16)},
      {"a frame of an unknown opcode", upgrade + std::string("\x83\x81\x01\x02\x03\x04\x05", 7)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(ClosesAfter(relay_.port(), c.bytes));
  }
  // And it still opens rooms.
  auto host = Connect();
  EXPECT_TRUE(ValidCode(Host(*host)));
}

// One relay message as a client frames it: binary, masked.
Bytes Masked(const Bytes& m) {
  Bytes frame{0x82};
  if (m.size() < 126) {
    frame.push_back(static_cast<uint8_t>(0x80 | m.size()));
  } else {
    frame.insert(frame.end(), {0x80 | 126, static_cast<uint8_t>(m.size() >> 8), static_cast<uint8_t>(m.size())});
  }
  frame.insert(frame.end(), {1, 2, 3, 4});
  for (size_t i = 0; i < m.size(); ++i) frame.push_back(m[i] ^ (i % 4 + 1));
  return frame;
}

// A peer on a bare socket (its receive buffer small when asked): it says its hello and
// then what the test has it say, reading only when the test does.
int RawPeer(int port, Role role, const std::string& code, bool small_buffer) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int small = 4096;
  if (small_buffer) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return close(fd), -1;
  const std::string upgrade =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
      "Sec-WebSocket-Protocol: vumo-relay\r\n\r\n";
  if (send(fd, upgrade.data(), upgrade.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(upgrade.size())) return close(fd), -1;
  std::string head;
  char c;
  while (head.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, 0) == 1) head += c;
  const Bytes frame = Masked(Hello(role, code));
  send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
  return fd;
}

// A spectator that never reads, with a small receive buffer: its hello, then nothing.
int DeafSpectator(int port, const std::string& code) { return RawPeer(port, Role::kSpectator, code, true); }

// The relay's messages on a bare socket until it ends (the relay's frames are unmasked);
// *reset: it ended in a reset rather than in order.
std::vector<RelayMessage> ReadAll(int fd, bool* reset) {
  Bytes in;
  char buf[65536];
  *reset = false;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(kGuardMs)) <= 0) break;
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) *reset = errno == ECONNRESET;
    if (n <= 0) break;
    in.insert(in.end(), buf, buf + n);
  }
  std::vector<RelayMessage> out;
  for (size_t at = 0; at + 2 <= in.size();) {
    size_t len = in[at + 1] & 0x7F, head = 2;
    if (len == 127 || (len == 126 && at + 4 > in.size())) break;  // none of the relay's is that long
    if (len == 126) len = static_cast<size_t>(in[at + 2] << 8 | in[at + 3]), head = 4;
    if (at + head + len > in.size()) break;
    RelayMessage m;
    std::string error;
    if ((in[at] & 0x0F) == 2 && ReadRelayMessage(in.data() + at + head, len, &m, &error)) out.push_back(m);
    at += head + len;
  }
  return out;
}

TEST_F(Relay, ASpectatorThatDoesNotReadIsDroppedAndTheGameGoesOn) {
  StartRelay({"--rate", "5000", "--byte-rate", "16777216", "--idle-timeout", "600"});
  auto host = Connect(), player = Connect();
  const std::string code = Host(*host);
  ASSERT_EQ(Join(*host, *player, code, Role::kPlayer), kPlayerId);
  const int deaf = DeafSpectator(relay_.port(), code);
  ASSERT_GE(deaf, 0);
  ASSERT_TRUE(Has(*host, 3));  // the spectator came
  // The host sends its stream to every spectator, well within its rate, until the relay
  // gives up on the one that does not read: the kernel's buffers fill, then the relay's
  // queue, which it lets grow to 1 MiB and no more.
  const Bytes chunk(kMaxPayload, 1);
  const Bytes to_spectators = Send(kEverySpectator, chunk.data(), chunk.size());
  int64_t next = 0;
  const bool dropped = loop_.RunUntil(
      [&] {
        if (host->received().size() > 3) return true;
        if (NowMs() >= next) {  // 8 KiB every 2 ms: 4 MiB a second
          host->SendRaw(to_spectators);
          next = NowMs() + 2;
        }
        return false;
      },
      kGuardMs * 3);
  close(deaf);
  ASSERT_TRUE(dropped);
  const RelayMessage& left = host->received()[3];
  EXPECT_EQ(left.kind, RelayKind::kPeer);
  EXPECT_EQ(left.event, PeerEvent::kLeft);
  EXPECT_EQ(left.id, 2);
  host->SendRaw(SendText(kPlayerId, "on"));
  ASSERT_TRUE(Has(*player, 2));
  EXPECT_EQ(Str(player->received()[1].payload), "on");
}

TEST_F(Relay, APeerFloodingPastItsRefusalStillReadsWhy) {
  // The player goes on sending long past the one refused, as a flood does, and reads only
  // once it can send no more: the relay reads and drops the rest after its closed message,
  // so the connection ends in order and the reason reaches the player (a relay that closed
  // with the flood unread would reset the connection, and the reason could be lost).
  StartRelay({"--rate", "10"});
  auto host = Connect();
  const std::string code = Host(*host);
  const int player = RawPeer(relay_.port(), Role::kPlayer, code, true);
  ASSERT_GE(player, 0);
  ASSERT_TRUE(Has(*host, 2));  // the player came
  // The host's words to it fill what the player's side takes unread: the relay's last
  // message waits behind them, on the relay's side of the connection. (The flood begins
  // once the first has begun to come: past the welcome's 16 bytes.)
  const Bytes words(kMaxPayload, 5);
  for (int i = 0; i < 4; ++i) host->SendRaw(Send(kPlayerId, words.data(), words.size()));
  char peek[64];
  ASSERT_TRUE(loop_.RunUntil([&] { return recv(player, peek, sizeof peek, MSG_PEEK | MSG_DONTWAIT) > 16; }, kGuardMs));
  const Bytes big(kMaxPayload, 7);
  const Bytes frame = Masked(Send(kHostId, big.data(), big.size()));
  Bytes flood;
  for (int i = 0; i < 64; ++i) flood.insert(flood.end(), frame.begin(), frame.end());
  size_t sent = 0;
  bool reset = false;
  while (sent < (8u << 20)) {  // 8 MiB, unless the relay ends it first
    const ssize_t n = send(player, flood.data(), flood.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      reset = errno == ECONNRESET;
      break;
    }
    sent += static_cast<size_t>(n);
  }
  bool read_reset = false;
  const std::vector<RelayMessage> got = ReadAll(player, &read_reset);
  close(player);
  EXPECT_FALSE(reset || read_reset) << "the connection was reset after " << sent << " bytes";
  // The welcome, the host's words that came before the refusal closed the room (one at
  // least), and the reason.
  ASSERT_GE(got.size(), 3u) << "sent " << sent << " bytes";
  EXPECT_EQ(got.front().kind, RelayKind::kWelcome);
  for (size_t i = 1; i + 1 < got.size(); ++i) EXPECT_EQ(got[i].payload, words) << i;
  EXPECT_EQ(got.back().kind, RelayKind::kClosed);
  EXPECT_EQ(got.back().why, Why::kTooFrequent);
  EXPECT_EQ(got.back().text, "the joining player sent over 10 messages a second");
}

TEST_F(Relay, HelpAndBadOptions) {
  std::string out;
  EXPECT_EQ(RelayProcess::Run(VUMO_RELAY, {"--help"}, &out), 0);
  EXPECT_EQ(out.rfind("usage: vumo-relay [options]\n", 0), 0u) << out;
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},           {"--port"},          {"--port", "70000"},      {"--port", "-1"},
      {"--rate", "0"},       {"--shard", "3/3"},  {"--shard", "1/2x"},      {"--idle-timeout", "soon"},
      {"--max-rooms", "60000"},  // over a quarter of four letters' codes
      {"--code-letters", "3"},
  };
  for (auto& args : bad) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    EXPECT_EQ(RelayProcess::Run(VUMO_RELAY, args, &out), 2) << out;
    EXPECT_NE(out.find("usage:"), std::string::npos);
  }
  // A port another relay has: it says so and stops.
  StartRelay();
  EXPECT_EQ(RelayProcess::Run(VUMO_RELAY, {"--port", std::to_string(relay_.port())}, &out), 1);
  EXPECT_NE(out.find("vumo-relay: cannot listen on 127.0.0.1 port "), std::string::npos) << out;
}

}  // namespace
}  // namespace relay
