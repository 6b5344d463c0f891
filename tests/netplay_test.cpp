// Net play: the message reader's refusals, and two real processes of the game on loopback,
// headless, stepping in lockstep: a computer match played to the statistics screen with
// the same recording on both sides (which replays to the same pictures), the refusals of a
// peer of another version, of other data files, of garbage, of a peer that vanishes, and a
// game forced out of step, caught and named on both sides.
// Depends on: the game (VUMO_BINARY) and its data folder, tests/program_run.h, tests/netplay_procs.h,
// platform/net (protocol.h, lead.h, link.h, net_host.h), POSIX sockets, tests/xvfb.h and xdotool (the
// windows, each on a virtual display of its own). Owns: no globals.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/lead.h"
#include "platform/net/link.h"
#include "platform/net/net_host.h"
#include "platform/net/protocol.h"
#include "platform/recording.h"
#include "platform/vga.h"
#include "tests/lossy_link.h"
#include "tests/netplay_procs.h"
#include "tests/program_run.h"
#include "tests/xvfb.h"

namespace fs = std::filesystem;

namespace {

using pc::net::Kind;
using pc::net::Message;
using vumo_test::Env;
using vumo_test::Result;


// A UDP port on loopback that nothing holds just now.
uint16_t FreePort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

std::string Join(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

using vumo_test::ComputersConfig;
using vumo_test::Statistics;

// The host and the joining side, each in a scratch folder of its own.
struct Pair {
  fs::path host, join;
  uint16_t port = FreePort();
  explicit Pair(const std::string& name)
      : host(vumo_test::Scratch("net-", name + "-host")), join(vumo_test::Scratch("net-", name + "-join")) {}
  // Starts the host with its script, then the joining side with its own, and waits for both.
  std::pair<Result, Result> Play(const std::string& host_script, const std::string& join_script, Env host_env = {},
                                 Env join_env = {}, const std::function<void()>& meanwhile = nullptr,
                                 const std::function<void()>& before_join = nullptr) {
    vumo_test::WriteFile(host / "keys.txt", host_script);
    vumo_test::WriteFile(join / "keys.txt", join_script);
    host_env.insert(host_env.end(), {{"VUMO_HOST", std::to_string(port)},
                                     {"VUMO_SCRIPT", (host / "keys.txt").string()},
                                     {"VUMO_RECORD", (host / "net.rec").string()}});
    join_env.insert(join_env.end(), {{"VUMO_JOIN", Join(port)},
                                     {"TMPDIR", join.string()},  // for its copy of the host's settings
                                     {"VUMO_SCRIPT", (join / "keys.txt").string()},
                                     {"VUMO_RECORD", (join / "net.rec").string()}});
    pid_t h = vumo_test::Start(VUMO_BINARY, host, host_env);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (before_join) before_join();
    pid_t j = vumo_test::Start(VUMO_BINARY, join, join_env);
    if (meanwhile) meanwhile();
    Result jr = vumo_test::Collect(j, join);
    return {vumo_test::Collect(h, host), jr};
  }
  // The joining side's copy of the host's settings went when it ended.
  void ExpectNoCopyLeft() const {
    for (const auto& f : fs::directory_iterator(join))
      EXPECT_NE(f.path().filename().string().rfind("vumo-net-", 0), 0u) << "left behind: " << f.path();
  }
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---- The message reader ----

std::vector<uint8_t> Bytes(std::initializer_list<int> b) { return std::vector<uint8_t>(b.begin(), b.end()); }

Message Hello(uint16_t version, pc::net::Role role) {
  Message m;
  m.kind = Kind::kHello;
  m.version = version;
  m.role = role;
  m.files = {{"vumo.pal", true, 0x1234}};
  return m;
}

// Inputs complete through a slot, with the inputs of that slot.
Message Inputs(uint32_t through, std::vector<pc::net::NetInput> in = {}) {
  Message m;
  m.kind = Kind::kInputs;
  m.slot = through;
  if (!in.empty()) m.groups.push_back({through, std::move(in)});
  return m;
}

// What the host played through a slot, as it sends a watcher: (side, slot) groups of one key.
Message Played(uint32_t through, std::vector<std::pair<uint8_t, uint32_t>> groups = {}) {
  Message m;
  m.kind = Kind::kPlayed;
  m.slot = through;
  for (auto [side, slot] : groups) m.groups.push_back({slot, {{0, 0x1E}}, side});
  return m;
}

TEST(NetPlay, ReaderTakesAConversationInOrderAndRefusesWhatBreaksIt) {
  using pc::net::Role;
  struct Case {
    const char* name;
    Role peer;
    std::vector<std::vector<uint8_t>> messages;  // all but the last are taken
    const char* refusal;                         // what the last one is refused for; null: taken
    bool watching = false;                       // this side watches the peer (the host)
  };
  const auto hello_watch = pc::net::Encode(Hello(pc::net::kProtocolVersion, Role::kWatch));
  const auto hello_join = pc::net::Encode(Hello(pc::net::kProtocolVersion, Role::kJoin));
  const auto hello_host = pc::net::Encode(Hello(pc::net::kProtocolVersion, Role::kHost));
  Message start;
  start.kind = Kind::kStart;
  start.bios_ticks = 1000000;
  start.sb_port = 0x220;
  start.has_settings = true;
  start.settings = std::string(20, '\1');
  const auto start_bytes = pc::net::Encode(start);
  Message hash;
  hash.kind = Kind::kHash;
  hash.slot = 256;
  Message bye;
  bye.kind = Kind::kBye;
  Message twice = Inputs(8, {{0, 0x1E}});  // two inputs of slot 8, as two groups
  twice.groups.push_back(twice.groups[0]);
  auto with = [](std::vector<uint8_t> b, size_t at, uint8_t v) {
    b[at] = v;
    return b;
  };
  auto longer = [](std::vector<uint8_t> b) {
    b.push_back(0);
    return b;
  };
  auto shorter = [](std::vector<uint8_t> b) {
    b.pop_back();
    return b;
  };
  const Case cases[] = {
      {"a whole game", Role::kJoin,
       {hello_join, pc::net::Encode(Inputs(40, {{0, 0x1E}})), pc::net::Encode(hash), pc::net::Encode(Inputs(48)),
        pc::net::Encode(bye)},
       nullptr},
      {"a host's start", Role::kHost, {hello_host, start_bytes, pc::net::Encode(Inputs(40))}, nullptr},
      {"another version, read only to its version", Role::kJoin, {longer(pc::net::Encode(Hello(99, Role::kJoin)))},
       nullptr},
      {"empty", Role::kJoin, {{}}, "an empty message"},
      {"unknown kind", Role::kJoin, {Bytes({9})}, "unknown kind 9"},
      {"not ours", Role::kJoin, {with(hello_join, 1, 'X')}, "not a VUMO! net game"},
      {"bytes past the end", Role::kJoin, {longer(hello_join)}, "bytes past its end"},
      {"cut short", Role::kJoin, {shorter(hello_join)}, "a hello cut short"},
      {"wrong side", Role::kJoin, {hello_host}, "from the wrong side"},
      {"too many files", Role::kJoin, {with(hello_join, 8, 17)}, "too many files"},
      {"a file name with a control byte", Role::kJoin, {with(hello_join, 10, 7)}, "bad file name"},
      {"inputs overtaking the hello", Role::kJoin, {pc::net::Encode(Inputs(4)), hello_join}, nullptr},
      {"a hash before the hello", Role::kJoin, {pc::net::Encode(hash)}, "before the start"},
      {"the host's inputs overtaking its start", Role::kHost, {hello_host, pc::net::Encode(Inputs(4)), start_bytes},
       nullptr},
      {"a hash before the host's start", Role::kHost, {hello_host, pc::net::Encode(hash)}, "before the start"},
      {"a start from the joining side", Role::kJoin, {hello_join, start_bytes}, "a start out of place"},
      {"a BIOS clock past midnight", Role::kHost, {hello_host, with(start_bytes, 3, 0x18)}, "past the end of the day"},
      {"a bad card port", Role::kHost, {hello_host, with(with(start_bytes, 5, 0x10), 6, 0)}, "bad card port"},
      {"inputs again and late (another channel)", Role::kJoin,
       {hello_join, pc::net::Encode(Inputs(40)), pc::net::Encode(Inputs(40)), pc::net::Encode(Inputs(30))}, nullptr},
      {"inputs too far ahead", Role::kJoin, {hello_join, pc::net::Encode(Inputs(30)), pc::net::Encode(Inputs(4031))},
       "too far ahead"},
      {"slots out of order", Role::kJoin, {hello_join, pc::net::Encode(twice)}, "slots out of order"},
      {"a slot past its message's", Role::kJoin, {hello_join, with(pc::net::Encode(Inputs(8, {{0, 0x1E}})), 10, 9)},
       "slots out of order"},
      {"a slot of no inputs", Role::kJoin, {hello_join, with(pc::net::Encode(Inputs(8, {{0, 0x1E}})), 14, 0)},
       "bad count"},
      {"an input of unknown kind", Role::kJoin, {hello_join, pc::net::Encode(Inputs(8, {{5, 0}}))}, "unknown kind"},
      {"too many inputs", Role::kJoin, {hello_join, pc::net::Encode(Inputs(8, std::vector<pc::net::NetInput>(65)))},
       "bad count"},
      {"a hash off the checks", Role::kJoin, {hello_join, with(pc::net::Encode(hash), 1, 1)}, "off the check slots"},
      {"anything after the bye", Role::kJoin, {hello_join, pc::net::Encode(bye), pc::net::Encode(Inputs(8))},
       "after the bye"},
      {"a second hello", Role::kJoin, {hello_join, hello_join}, "a second hello"},
      {"too long", Role::kJoin, {std::vector<uint8_t>(pc::net::kMaxMessageBytes + 1, 4)}, "8193 bytes"},
      {"watching a whole game", Role::kHost,
       {hello_host, start_bytes, pc::net::Encode(Played(40, {{0, 8}, {1, 8}, {1, 9}})), pc::net::Encode(Played(40)),
        pc::net::Encode(Played(48, {{0, 41}})), pc::net::Encode(bye)},
       nullptr, true},
      {"played to a player", Role::kHost, {hello_host, start_bytes, pc::net::Encode(Played(40))}, "for a watcher"},
      {"inputs to a watcher", Role::kHost, {hello_host, start_bytes, pc::net::Encode(Inputs(40))},
       "out of place for a watcher", true},
      {"played before the start", Role::kHost, {hello_host, pc::net::Encode(Played(40))}, "before the start", true},
      {"a slot's sides the wrong way round", Role::kHost,
       {hello_host, start_bytes, pc::net::Encode(Played(40, {{1, 8}, {0, 8}}))}, "out of order", true},
      {"a side of no player", Role::kHost, {hello_host, start_bytes, with(pc::net::Encode(Played(40, {{0, 8}})), 6, 2)},
       "of no side", true},
      {"played going back", Role::kHost, {hello_host, start_bytes, pc::net::Encode(Played(48)), pc::net::Encode(Played(40))},
       "going back", true},
      {"played again", Role::kHost,
       {hello_host, start_bytes, pc::net::Encode(Played(48, {{0, 8}})), pc::net::Encode(Played(48, {{0, 8}}))},
       "already complete", true},
      {"a watcher says who it is and goes", Role::kWatch, {hello_watch, pc::net::Encode(bye)}, nullptr},
      {"a watcher that would play", Role::kWatch, {hello_watch, pc::net::Encode(Inputs(8))}, "out of place for a watcher"},
      {"a player where a watcher should be", Role::kWatch, {hello_join}, "from the wrong side"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::net::Reader reader(c.peer, 128, c.watching);
    for (size_t i = 0; i < c.messages.size(); ++i) {
      Message m;
      std::string error;
      const bool last = i + 1 == c.messages.size();
      const bool ok = reader.Read(c.messages[i].data(), c.messages[i].size(), &m, &error);
      if (!last || !c.refusal) {
        ASSERT_TRUE(ok) << i << ": " << error;
        // What is taken is written back as the same bytes (another version's is read no further).
        if (m.kind == Kind::kHello && m.version != pc::net::kProtocolVersion) continue;
        EXPECT_TRUE(pc::net::Encode(m) == c.messages[i]) << i;
      } else {
        EXPECT_FALSE(ok);
        EXPECT_TRUE(Contains(error, c.refusal)) << error;
        Message again;
        EXPECT_FALSE(reader.Read(hello_join.data(), hello_join.size(), &again, &error)) << "taken after a refusal";
      }
    }
  }
}

TEST(NetPlay, InputDelayCoversTheTravelInTheFewestFramesAndBatchesTheRest) {
  struct Case {
    uint32_t rtt, variance;
    uint32_t slots, batch, frames;  // the delay in slots, the batch, and at most that many frames
  } cases[] = {
      {0, 0, 7, 7, 1},      {1, 1, 7, 6, 1},      {30, 0, 7, 1, 1},    {30, 10, 15, 7, 2}, {100, 0, 23, 3, 3},
      {100, 20, 31, 7, 4},  {140, 40, 39, 3, 5},  {5000, 0, 80, 1, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rtt) + " ms +- " + std::to_string(c.variance));
    const pc::NetDelay d = pc::NetInputDelay(c.rtt, c.variance);
    EXPECT_EQ(d.slots, c.slots);
    EXPECT_EQ(d.batch, c.batch);
    EXPECT_LE(d.slots * pc::kNetSlotMs, c.frames * pc::kNetFrameMs);
    EXPECT_GT(d.slots * pc::kNetSlotMs, (c.frames - 1) * pc::kNetFrameMs) << "a frame too many";
    // In time: a word sent once a batch promises the slots up to the delay ahead, and the
    // next one arrives, half the round trip and its variance later, before they run out.
    if (d.slots < pc::kNetMaxDelaySlots) {
      EXPECT_GE((d.slots - d.batch) * pc::kNetSlotMs, (c.rtt + c.variance) / 2.0);
    }
  }
}

TEST(NetPlay, HowFarAheadTheOtherSideMayBeIsJudgedAtThisSidesNextPoll) {
  // A claim: the other side complete through `through` while this side had promised its
  // slots through `promised` (-1: nothing yet). A Poll: this side's machine at that slot.
  // The largest delay is 80 slots; the first case is the start-up's long draw (Polls at 64
  // and 109, this side's delay 7), a side with the largest delay past it.
  struct Step {
    int promised;      // a claim: what this side had promised (-1: nothing yet) ...
    uint32_t through;  // ... and how far the other side said it is complete
    int poll;          // -1: a claim; else a Poll at this slot
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int refused_at;   // the index of the Poll that refuses, -1 none
  };
  const Case cases[] = {
      {"past a long draw with the largest delay", {{71, 189, -1}, {-1, 0, 64}, {-1, 0, 109}}, -1},
      {"one slot further", {{71, 190, -1}, {-1, 0, 64}, {-1, 0, 109}}, 2},
      {"before this side promised anything", {{-1, 80, -1}, {-1, 0, 0}}, -1},
      {"before anything, one slot further", {{-1, 81, -1}, {-1, 0, 0}}, 1},
      {"judged only past the promise", {{71, 250, -1}, {-1, 0, 70}, {-1, 0, 71}, {-1, 0, 72}}, 3},
      {"the furthest claim of a promise counts", {{71, 150, -1}, {71, 200, -1}, {-1, 0, 109}}, 2},
      {"each claim by its own promise", {{40, 120, -1}, {71, 189, -1}, {-1, 0, 50}, {-1, 0, 109}}, -1},
      {"an early claim judged at an early Poll", {{40, 122, -1}, {71, 189, -1}, {-1, 0, 41}}, 2},
      {"a claim at the end of the slots", {{5, 0xFFFFFFFFu, -1}, {-1, 0, 6}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::net::PeerLead lead(80);
    int refused = -1;
    for (size_t i = 0; i < c.steps.size() && refused < 0; ++i) {
      const Step& s = c.steps[i];
      if (s.poll < 0)
        lead.Claimed(s.promised >= 0, static_cast<uint32_t>(std::max(s.promised, 0)), s.through);
      else if (!lead.AtPoll(static_cast<uint32_t>(s.poll)))
        refused = static_cast<int>(i);
    }
    EXPECT_EQ(refused, c.refused_at);
  }
}

// ---- Two real processes ----

// A peer in this process: connects to a real host and says what the case says.
struct FakePeer {
  std::unique_ptr<pc::net::Link> link;
  std::vector<Message> got;  // what the host sent
  bool lost = false;

  explicit FakePeer(uint16_t port) {
    std::string error;
    link = pc::net::Link::Connect("127.0.0.1", port, &error);
    std::vector<uint8_t> bytes;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (link && !link->connected() && std::chrono::steady_clock::now() < until) link->Service(20, &bytes);
  }
  // Takes what the host sends until it goes away (or the guard runs out).
  void Listen() {
    pc::net::Reader reader(pc::net::Role::kHost, 128);
    std::vector<uint8_t> bytes;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!lost && std::chrono::steady_clock::now() < until) {
      auto ev = link->Service(20, &bytes);
      Message m;
      std::string error;
      if (ev == pc::net::Link::Event::kLost) lost = true;
      if (ev == pc::net::Link::Event::kMessage && reader.Read(bytes.data(), bytes.size(), &m, &error)) got.push_back(m);
    }
  }
};



// A host in this process, against a real joining side headless (its delay 32 slots): it
// says who it is (the joining side's own data files), gives its start (a computer match),
// and then steps the joining side one Poll at a time, its Enter through the menus. The joining side, waiting at a Poll, promises that slot
// and its delay, so each step names its next Poll.
struct FakeHost {
  fs::path dir = vumo_test::Scratch("net-", "fake-host");
  uint16_t port = FreePort();
  std::unique_ptr<pc::net::Link> link;
  pid_t join = -1;
  pc::net::Reader reader{pc::net::Role::kJoin, 128};
  uint32_t promised = 0;  // the furthest the joining side promised
  uint32_t through = 0;   // the furthest this side said it is complete
  bool bye = false;       // it said goodbye

  FakeHost() {
    std::string error;
    link = pc::net::Link::Listen(port, &error);
    vumo_test::WriteFile(dir / "keys.txt", "60000 end\n");
    join = vumo_test::Start(VUMO_BINARY, dir, {{"VUMO_JOIN", Join(port)}, {"TMPDIR", dir.string()},
                                               {"VUMO_SCRIPT", (dir / "keys.txt").string()}});
    Message m;
    if (!Next(&m) || m.kind != Kind::kHello) return;
    Message hello = Hello(pc::net::kProtocolVersion, pc::net::Role::kHost);
    hello.files = m.files;
    Message start;
    start.kind = Kind::kStart;
    start.bios_ticks = 0x10000;
    start.has_settings = true;
    start.settings = ComputersConfig();
    link->Send(pc::net::Encode(hello));
    link->Send(pc::net::Encode(start));
    link->Flush();
  }
  ~FakeHost() {
    if (link) link->Close(100);
    if (join > 0) vumo_test::Collect(join, dir);
  }
  // The joining side's next message (false: none within 5 s, or gone).
  bool Next(Message* m) {
    std::vector<uint8_t> bytes;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         std::chrono::steady_clock::now() < until;) {
      auto ev = link->Service(10, &bytes);
      if (ev == pc::net::Link::Event::kLost) return false;
      std::string error;
      if (ev != pc::net::Link::Event::kMessage || !reader.Read(bytes.data(), bytes.size(), m, &error)) continue;
      if (m->kind == Kind::kInputs) promised = std::max(promised, m->slot);
      if (m->kind == Kind::kBye) bye = true;
      return true;
    }
    return false;
  }
  // Complete through a slot; then the joining side runs to its next Poll past it and
  // waits there: that Poll's slot, -1 when it said goodbye or nothing came.
  int Through(uint32_t slot) {
    Message in = Inputs(slot);
    in.ack = promised;
    // The host's Enter through the menus: a computer match begins.
    for (auto [at, kind] : {std::pair{16u, 0}, {24u, 1}, {32u, 0}, {40u, 1}})
      if (at > through && at <= slot) in.groups.push_back({at, {{static_cast<uint8_t>(kind), 0x1C}}});
    through = slot;
    link->Send(pc::net::Encode(in));
    link->Flush();
    Message m;
    while (Next(&m)) {
      if (bye) return -1;
      if (m.kind == Kind::kInputs && promised >= 32 && promised - 32 > slot) return static_cast<int>(promised - 32);
    }
    return -1;
  }
  // The joining side's Polls, one at a time from its first, up to a slot (or its end).
  std::vector<int> Polls(int up_to) {
    std::vector<int> polls;
    Message m;
    while (Next(&m) && !(m.kind == Kind::kInputs)) {
    }
    polls.push_back(static_cast<int>(promised) - 32);
    while (polls.back() >= 0 && polls.back() < up_to) polls.push_back(Through(static_cast<uint32_t>(polls.back())));
    return polls;
  }
};

TEST(NetPlay, ASideFarAheadAfterALongDrawIsTakenAndOnePastAnyLegalBoundRefused) {
  // The game's start-up draws for many slots without a Halt. A host with the largest delay
  // (80 slots, a real-clock side on a slow link) that the joining side let past the Poll
  // before that draw runs to the Poll after it and promises that one and its delay: far
  // past what the joining side promised, and legal. One slot more is past any bound.
  std::vector<int> polls;
  {
    FakeHost learn;
    polls = learn.Polls(400);
  }
  ASSERT_GE(polls.size(), 3u);
  ASSERT_GE(polls.back(), 400) << "the joining side stopped at its Poll " << polls.back();
  // The joining side waits at Poll b (promised b + 32); the largest Poll a up to that
  // promise, then the next, n: the host passed a and is at n. Where n - b is largest.
  size_t best_b = 0, best_n = 0;
  for (size_t b = 0; b + 1 < polls.size(); ++b) {
    size_t n = b;
    while (n + 1 < polls.size() && polls[n] <= polls[b] + 32) ++n;
    if (polls[n] - polls[b] > polls[best_n] - polls[best_b]) best_b = b, best_n = n;
  }
  const int b = polls[best_b], n = polls[best_n];
  // (The bound before: the promise, 80 and 32 more; this game's start-up goes past it.)
  EXPECT_GT(n + 80, b + 32 + 80 + 32) << "no draw long enough here to pass the bound of before";
  for (int extra : {0, 1}) {
    SCOPED_TRACE(extra ? "one past the bound" : "the furthest legal");
    FakeHost host;
    std::vector<int> walked = host.Polls(b);
    ASSERT_EQ(walked.back(), b);
    const int after = host.Through(static_cast<uint32_t>(n + 80 + extra));
    if (extra == 0) {
      EXPECT_GT(after, n + 80) << "the joining side did not go on past its Poll " << n;
      host.link->Close(100);
      const Result r = vumo_test::Collect(host.join, host.dir);
      host.join = -1;
      EXPECT_FALSE(Contains(r.err, "ran ahead")) << r.err;
    } else {
      EXPECT_EQ(after, -1);
      EXPECT_TRUE(host.bye);
      const Result r = vumo_test::Collect(host.join, host.dir);
      host.join = -1;
      EXPECT_EQ(r.status, pc::kNetRefusedStatus);
      EXPECT_TRUE(Contains(r.err, "vumo: the other side ran ahead of this one's slots\n")) << r.err;
    }
  }
}

TEST(NetPlay, AComputerMatchPlaysToTheStatisticsWithTheSameRecordingOnBothSidesAndTheWatchers) {
  // A third machine comes to watch once the game has begun; a fourth that would play is
  // turned away, named.
  Pair pair("match");
  const fs::path watch = vumo_test::Scratch("net-", "match-watch");
  fs::remove(watch / "vumo!.cfg");
  pid_t watcher = -1;
  std::vector<Message> fourth;
  auto meanwhile = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    watcher = vumo_test::Start(VUMO_BINARY, watch,
                               {{"VUMO_WATCH", Join(pair.port)}, {"TMPDIR", watch.string()},
                                {"VUMO_RECORD", (watch / "net.rec").string()}});
    FakePeer player(pair.port);
    if (!player.link || !player.link->connected()) return;
    player.link->Send(pc::net::Encode(Hello(pc::net::kProtocolVersion, pc::net::Role::kJoin)));
    player.link->Flush();
    player.Listen();
    fourth = player.got;
  };
  vumo_test::WriteFile(pair.host / "vumo!.cfg", ComputersConfig());
  fs::remove(pair.join / "vumo!.cfg");  // the joining side has none: it runs the host's
  constexpr int kBoundMs = 900000, kShotEvery = 5000;
  std::string shots;
  for (int t = kShotEvery; t <= kBoundMs; t += kShotEvery) shots += std::to_string(t) + " shot s" + std::to_string(t) + ".png\n";
  auto [host, join] = pair.Play(vumo_test::ThroughTheMenus(shots + std::to_string(kBoundMs + 100) + " end\n"),
                                vumo_test::ShiftScript(shots, vumo_test::kMatchAskedMs) +
                                    std::to_string(kBoundMs + 60000) + " end\n",
                                {}, {}, meanwhile);
  const Result watched = vumo_test::Collect(watcher, watch);
  EXPECT_EQ(watched.status, 0) << watched.err;
  EXPECT_TRUE(vumo_test::ReadFile(watch / "net.rec") == vumo_test::ReadFile(pair.host / "net.rec"))
      << "the watcher's recording differs\n" << watched.err;
  EXPECT_FALSE(fs::exists(watch / "vumo!.cfg"));
  const std::string came_at = "vumo: a watcher came at frame ";
  const size_t came = host.err.find(came_at);
  ASSERT_NE(came, std::string::npos) << host.err;
  EXPECT_GT(std::stoull(host.err.substr(came + came_at.size())), 0u) << "the watcher came before the game began";
  ASSERT_EQ(fourth.size(), 1u) << "the would-be player was not refused";
  EXPECT_EQ(fourth[0].kind, Kind::kRefuse);
  EXPECT_EQ(fourth[0].text, "this game has its two players already: vumo --watch follows it");
  ASSERT_EQ(host.status, 0) << host.err;
  ASSERT_EQ(join.status, 0) << join.err;
  EXPECT_TRUE(Contains(join.err, "the other player ended the game")) << join.err;
  const std::string rec = vumo_test::ReadFile(pair.host / "net.rec");
  ASSERT_FALSE(rec.empty());
  EXPECT_TRUE(rec == vumo_test::ReadFile(pair.join / "net.rec")) << "the two recordings differ";
  EXPECT_FALSE(fs::exists(pair.join / "vumo!.cfg")) << "the host's settings were written into the joining side's folder";
  pair.ExpectNoCopyLeft();

  int stats = -1;
  for (int t = kShotEvery; t <= kBoundMs && stats < 0; t += kShotEvery) {  // s<t>.png: t after the menus
    const std::string name = "s" + std::to_string(t) + ".png";
    ASSERT_TRUE(vumo_test::ReadFile(pair.host / name) == vumo_test::ReadFile(pair.join / name)) << name;
    const vumo_test::Picture p = vumo_test::ReadPng(pair.host / name);
    ASSERT_TRUE(p.ok) << name;
    if (Statistics(p)) stats = t;
  }
  ASSERT_GT(stats, 0) << "no statistics within " << kBoundMs / 1000 << " s of machine time";

  // The recording replays alone to the same picture.
  const fs::path replay = vumo_test::Scratch("net-", "match-replay");
  vumo_test::WriteFile(replay / "vumo!.cfg", ComputersConfig());
  const std::string name = "s" + std::to_string(stats) + ".png";
  Result r = vumo_test::RunScript(VUMO_BINARY, replay,
                                  std::to_string(stats + vumo_test::kMatchAskedMs) + " shot " + name + "\n",
                                  {{"VUMO_REPLAY", (pair.host / "net.rec").string()}});
  EXPECT_FALSE(Contains(r.err, "diverged")) << r.err;
  EXPECT_TRUE(vumo_test::ReadFile(replay / name) == vumo_test::ReadFile(pair.host / name)) << "the replay's picture differs";
}

TEST(NetPlay, AWatcherBeforeThePlayerIsToldToComeBackAndTheHostWaitsOn) {
  Pair pair("early");
  std::vector<Message> told;
  auto [host, join] = pair.Play(vumo_test::ThroughTheMenus("2000 end\n"), "9000 end\n", {}, {}, nullptr, [&] {
    FakePeer watcher(pair.port);
    if (!watcher.link || !watcher.link->connected()) return;
    watcher.link->Send(pc::net::Encode(Hello(pc::net::kProtocolVersion, pc::net::Role::kWatch)));
    watcher.link->Flush();
    watcher.Listen();
    told = watcher.got;
  });
  ASSERT_EQ(told.size(), 2u);  // the host's hello, then
  EXPECT_EQ(told[1].kind, Kind::kRefuse);
  EXPECT_EQ(told[1].text, "the game has not begun: watch once the other player has come");
  EXPECT_EQ(host.status, 0) << host.err;
  EXPECT_EQ(join.status, 0) << join.err;
  EXPECT_TRUE(vumo_test::ReadFile(pair.host / "net.rec") == vumo_test::ReadFile(pair.join / "net.rec"));
}

TEST(NetPlay, EachPlayerSteersTheirOwnPaddleWithTheirOwnKeys) {
  // Two people: the host goes through the menus with the cursor keys' Enter; in the match
  // the host's A steers the left paddle and its cursor up nothing; the joining player's A
  // and cursor up both steer the right paddle (cursor up, e048).
  Pair pair("keys");
  auto [host, join] = pair.Play(vumo_test::ThroughTheMenus("3000 tap A 100\n3500 tap UP 100\n8000 end\n"),
                                "4000 tap A 100\n4500 tap UP 100\n9000 end\n");
  ASSERT_EQ(host.status, 0) << host.err;
  ASSERT_EQ(join.status, 0) << join.err;
  const std::string rec = vumo_test::ReadFile(pair.host / "net.rec");
  EXPECT_TRUE(rec == vumo_test::ReadFile(pair.join / "net.rec"));
  pc::Recording r;
  std::string error;
  ASSERT_TRUE(pc::ReadRecording((pair.host / "net.rec").string(), &r, &error)) << error;
  std::string keys;
  for (const pc::RecordedInput& e : r.inputs) {
    char line[24];
    std::snprintf(line, sizeof line, "%s %x%s", e.kind == pc::RecordedInput::Kind::kKeyDown ? "down" : "up", e.key,
                  e.kind == pc::RecordedInput::Kind::kBreak ? " break" : "");
    keys += line;
    keys += ", ";
  }
  EXPECT_EQ(keys, "down 1c, up 1c, down 1c, up 1c, down 1e, up 1e, down e048, up e048, down e048, up e048, up 0 break, ");
}

TEST(NetPlay, OnTheRealClockTheDelayFollowsTheLinkAndBothSidesStayAlike) {
  // Paced like the PC, as the window plays: keys on both sides, the same recording.
  // A watcher comes a second and a half in: it plays the game so far at once, says it has
  // caught up, and then follows the game to its end.
  Pair pair("realtime");
  const Env realtime = {{"VUMO_REALTIME", "1"}};
  const fs::path watch = vumo_test::Scratch("net-", "realtime-watch");
  pid_t watcher = -1;
  auto [host, join] = pair.Play(vumo_test::ThroughTheMenus("1000 tap A 300\n2000 tap Z 200\n3000 end\n"),
                                "1500 tap A 300\n2500 tap UP 200\n9000 end\n", realtime, realtime, [&] {
                                  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                                  watcher = vumo_test::Start(VUMO_BINARY, watch,
                                                             {{"VUMO_REALTIME", "1"}, {"VUMO_WATCH", Join(pair.port)},
                                                              {"TMPDIR", watch.string()},
                                                              {"VUMO_RECORD", (watch / "net.rec").string()}});
                                });
  ASSERT_EQ(host.status, 0) << host.err;
  ASSERT_EQ(join.status, 0) << join.err;
  EXPECT_TRUE(vumo_test::ReadFile(pair.host / "net.rec") == vumo_test::ReadFile(pair.join / "net.rec"));
  const Result watched = vumo_test::Collect(watcher, watch);
  EXPECT_EQ(watched.status, 0) << watched.err;
  EXPECT_TRUE(vumo_test::ReadFile(watch / "net.rec") == vumo_test::ReadFile(pair.host / "net.rec")) << watched.err;
  const std::string caught_at = "vumo: caught up with the net game at frame ";
  const size_t caught = watched.err.find(caught_at);
  ASSERT_NE(caught, std::string::npos) << watched.err;
  EXPECT_GT(std::stoull(watched.err.substr(caught + caught_at.size())), 0u) << watched.err;
  for (const Result* r : {&host, &join}) EXPECT_TRUE(Contains(r->err, "checks of the state alike")) << r->err;
}

TEST(NetPlay, OverASlowLossyLinkBothSidesStayInStep) {
  // 50 ms +- 20 ms each way and 2% of the datagrams lost each way, on the real clock: keys
  // on both sides, the same recording, every check alike. (The stats line of each side says
  // how long the gate waited: a figure of the link, printed, not held to here.)
  Pair pair("lossy");
  vumo_test::LossyLink link(pair.port, 25, 10, 0.02, 7);
  std::string keys;
  for (int t = 500; t < 4500; t += 250) keys += std::to_string(t) + " tap " + (t % 500 ? "A" : "Z") + " 60\n";
  vumo_test::WriteFile(pair.host / "keys.txt", vumo_test::ThroughTheMenus(keys + "5000 end\n"));
  vumo_test::WriteFile(pair.join / "keys.txt", vumo_test::ShiftScript(keys, 120) + "20000 end\n");
  pid_t h = vumo_test::Start(VUMO_BINARY, pair.host,
                             {{"VUMO_REALTIME", "1"}, {"VUMO_HOST", std::to_string(pair.port)},
                              {"VUMO_SCRIPT", (pair.host / "keys.txt").string()},
                              {"VUMO_RECORD", (pair.host / "net.rec").string()}});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  pid_t j = vumo_test::Start(VUMO_BINARY, pair.join,
                             {{"VUMO_REALTIME", "1"}, {"VUMO_JOIN", Join(link.port())}, {"TMPDIR", pair.join.string()},
                              {"VUMO_SCRIPT", (pair.join / "keys.txt").string()},
                              {"VUMO_RECORD", (pair.join / "net.rec").string()}});
  Result join = vumo_test::Collect(j, pair.join);
  Result host = vumo_test::Collect(h, pair.host);
  ASSERT_EQ(host.status, 0) << host.err;
  ASSERT_EQ(join.status, 0) << join.err;
  EXPECT_GT(link.dropped(), 0u);
  EXPECT_TRUE(vumo_test::ReadFile(pair.host / "net.rec") == vumo_test::ReadFile(pair.join / "net.rec"));
  for (const Result* r : {&host, &join}) {
    const size_t at = r->err.find("vumo: net game: ");
    ASSERT_NE(at, std::string::npos) << r->err;
    std::cout << r->err.substr(at, r->err.find('\n', at) - at) << "\n";
  }
  std::cout << "link: " << link.passed() << " datagrams passed, " << link.dropped() << " dropped\n";
}

// White pixels in a window of VUMO_SCALE=1 (320 x 240) in the band of rows 74 to 112 of 200,
// which the menus leave empty and the net game's words take.
int WordsInTheBand(const std::string& display, const std::string& window) {
  const vumo_test::XImage shown = vumo_test::Xwd(display, "-id " + window);
  int white = 0;
  for (int y = 74 * 240 / 200; y < 112 * 240 / 200; ++y)
    for (int x = 0; x < shown.w; ++x) white += shown.At(x, y) == 0xFFFFFFu;
  return white;
}

TEST(NetPlay, AWindowThatLosesTheFocusLetsGoOfItsOwnPlayersKeysOnly) {
  // The two windows, each on a display of its own, in a match; each player holds a key, and
  // then the joining player's window loses the focus: it lets go of its own key (cursor up,
  // which its A steered), and the host's A stays held until the host lets go of it.
  Pair pair("focus");
  vumo_test::Xvfb hx(pair.host / "xvfb.log", std::chrono::seconds(10)), jx(pair.join / "xvfb.log", std::chrono::seconds(10));
  ASSERT_FALSE(hx.display().empty() || jx.display().empty()) << "no X server";
  auto window = [](const std::string& display, const fs::path& dir, Env env) {
    env.insert(env.end(), {{"DISPLAY", display}, {"SDL_VIDEODRIVER", ""}, {"SDL_AUDIODRIVER", "dummy"},
                           {"VUMO_SCALE", "1"}, {"VUMO_HEADLESS", ""}, {"VUMO_RECORD", (dir / "net.rec").string()}});
    return vumo_test::Spawn({VUMO_BINARY}, env, dir / ".stdout", dir / ".stderr", dir);
  };
  auto id = [](const std::string& display) {
    std::string w;
    vumo_test::WaitFor([&] { return static_cast<bool>(std::istringstream(vumo_test::OnDisplay(display, "xdotool search --onlyvisible --name VUMO")) >> w); },
                       std::chrono::seconds(10));
    return w;
  };
  pid_t h = window(hx.display(), pair.host, {{"VUMO_HOST", std::to_string(pair.port)}});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  pid_t j = window(jx.display(), pair.join, {{"VUMO_JOIN", Join(pair.port)}, {"TMPDIR", pair.join.string()}});
  const std::string hw = id(hx.display()), jw = id(jx.display());
  ASSERT_FALSE(hw.empty() || jw.empty()) << vumo_test::ReadFile(pair.host / ".stderr") << vumo_test::ReadFile(pair.join / ".stderr");
  auto on = [](const std::string& display, const std::string& cmd) { vumo_test::OnDisplay(display, cmd); };
  on(hx.display(), "xdotool windowfocus --sync " + hw);
  on(jx.display(), "xdotool windowfocus --sync " + jw);
  for (const char* step : {"key Return", "sleep 0.3", "key Return", "sleep 1.5", "keydown a"}) on(hx.display(), std::string("xdotool ") + step);
  on(jx.display(), "xdotool keydown a sleep 0.5");
  const std::string root = vumo_test::OnDisplay(jx.display(), "xdotool search --maxdepth 0 --name ''");
  on(jx.display(), "xdotool windowfocus " + root.substr(0, root.find('\n')) + " sleep 0.5");
  on(hx.display(), "xdotool keyup a sleep 0.3");
  on(jx.display(), "xdotool keyup a");
  kill(h, SIGINT);
  EXPECT_EQ(vumo_test::Reap(h, std::chrono::seconds(10)), 0) << vumo_test::ReadFile(pair.host / ".stderr");
  // The joining player did not end it: that window goes back to its menus, a window of a
  // game alone, which then ends as such a window does.
  const bool back = vumo_test::WaitFor(
      [&] { return Contains(vumo_test::ReadFile(pair.join / ".stderr"), "vumo: back to the menus of a game on this computer\n"); },
      std::chrono::seconds(10));
  EXPECT_TRUE(back) << vumo_test::ReadFile(pair.join / ".stderr");
  const std::string again = id(jx.display());
  ASSERT_FALSE(again.empty()) << "no window again";
  // The menus say why for a few seconds, and then no more.
  EXPECT_TRUE(vumo_test::WaitFor([&] { return WordsInTheBand(jx.display(), again) > 300; }, std::chrono::seconds(5)));
  EXPECT_TRUE(vumo_test::WaitFor([&] { return WordsInTheBand(jx.display(), again) == 0; },
                                 std::chrono::seconds(pc::kNoticeSeconds + 5)));
  kill(j, SIGINT);
  EXPECT_EQ(vumo_test::Reap(j, std::chrono::seconds(10)), 0) << vumo_test::ReadFile(pair.join / ".stderr");
  EXPECT_TRUE(Contains(vumo_test::ReadFile(pair.join / ".stderr"), "vumo: the other player ended the game\n"));
  const std::string rec = vumo_test::ReadFile(pair.host / "net.rec");
  EXPECT_TRUE(rec == vumo_test::ReadFile(pair.join / "net.rec"));
  pc::Recording r;
  std::string error;
  ASSERT_TRUE(pc::ReadRecording((pair.host / "net.rec").string(), &r, &error)) << error;
  std::string keys;  // the match's keys, after the menus' two Enters
  for (const pc::RecordedInput& e : r.inputs) {
    if (e.kind == pc::RecordedInput::Kind::kKeyDown && e.key == 0x1C) continue;
    if (e.kind == pc::RecordedInput::Kind::kKeyUp && e.key == 0x1C) continue;
    char line[24];
    std::snprintf(line, sizeof line, "%s %x, ", e.kind == pc::RecordedInput::Kind::kKeyDown ? "down"
                                                : e.kind == pc::RecordedInput::Kind::kKeyUp ? "up"
                                                : e.kind == pc::RecordedInput::Kind::kReleaseAll ? "release-all"
                                                : "other", e.key);
    keys += line;
  }
  // (Whether the joining window gets the focus back, and the held A with it, is the X
  // server's business: what counts is what the focus loss let go of.)
  EXPECT_EQ(keys.rfind("down 1e, down e048, up e048, ", 0), 0u) << keys;
  EXPECT_NE(keys.find("up 1e, "), std::string::npos) << keys;
  EXPECT_EQ(keys.find("release-all"), std::string::npos) << keys;
}

TEST(NetPlay, AHostsWindowSaysItWaitsForTheOtherPlayerAndCtrlCEndsTheWait) {
  // The host's window shows its menus with the words over them, in the game's letters (the
  // palette's white, in the band across the middle that the menus leave empty); Ctrl+C ends
  // the wait, and a game that never began leaves no recording behind.
  const fs::path dir = vumo_test::Scratch("net-", "waiting");
  vumo_test::Xvfb x(dir / "xvfb.log", std::chrono::seconds(10));
  ASSERT_FALSE(x.display().empty()) << "no X server";
  pid_t h = vumo_test::Spawn({VUMO_BINARY},
                             {{"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", ""}, {"SDL_AUDIODRIVER", "dummy"},
                              {"VUMO_SCALE", "1"}, {"VUMO_HEADLESS", ""}, {"VUMO_RECORD", ""},
                              {"VUMO_HOST", std::to_string(FreePort())}},
                             dir / ".stdout", dir / ".stderr", dir);
  std::string w;
  vumo_test::WaitFor([&] { return static_cast<bool>(std::istringstream(vumo_test::OnDisplay(x.display(), "xdotool search --onlyvisible --name VUMO")) >> w); },
                     std::chrono::seconds(10));
  ASSERT_FALSE(w.empty()) << vumo_test::ReadFile(dir / ".stderr");
  EXPECT_TRUE(vumo_test::WaitFor([&] { return WordsInTheBand(x.display(), w) > 300; }, std::chrono::seconds(10)));
  kill(h, SIGINT);
  EXPECT_EQ(vumo_test::Reap(h, std::chrono::seconds(10)), 5) << vumo_test::ReadFile(dir / ".stderr");
  EXPECT_TRUE(Contains(vumo_test::ReadFile(dir / ".stderr"), "vumo: net game stopped before it began\n"));
  for (const auto& f : fs::directory_iterator(dir))
    EXPECT_NE(f.path().filename().string().rfind("vumo-net-", 0), 0u) << "left behind: " << f.path();
}

// A host in this process that meets the one who joins (its hello back, with the other's
// own data files) and then holds back its start, until told to stop.
class SlowHost {
 public:
  explicit SlowHost(uint16_t port) {
    std::string error;
    link_ = pc::net::Link::Listen(port, &error);
    thread_ = std::thread([this] { Run(); });
  }
  ~SlowHost() {
    stop_ = true;
    thread_.join();
  }
  bool met() const { return met_; }

 private:
  void Run() {
    if (!link_) return;
    pc::net::Reader reader(pc::net::Role::kJoin, 128);
    std::vector<uint8_t> bytes;
    while (!stop_) {
      if (link_->Service(20, &bytes) != pc::net::Link::Event::kMessage) continue;
      Message m;
      std::string error;
      if (!reader.Read(bytes.data(), bytes.size(), &m, &error) || m.kind != Kind::kHello) continue;
      m.role = pc::net::Role::kHost;
      link_->Send(pc::net::Encode(m));
      link_->Flush();
      met_ = true;
    }
  }
  std::unique_ptr<pc::net::Link> link_;
  std::atomic<bool> met_{false}, stop_{false};
  std::thread thread_;
};

// A joining side's window on display, in dir, joining the host on port; and its window's id.
pid_t JoiningWindow(const std::string& display, const fs::path& dir, uint16_t port) {
  return vumo_test::Spawn({VUMO_BINARY},
                          {{"DISPLAY", display}, {"SDL_VIDEODRIVER", ""}, {"SDL_AUDIODRIVER", "dummy"},
                           {"VUMO_SCALE", "1"}, {"VUMO_HEADLESS", ""}, {"VUMO_RECORD", ""},
                           {"VUMO_JOIN", Join(port)}, {"TMPDIR", dir.string()}},
                          dir / ".stdout", dir / ".stderr", dir);
}
std::string WindowOn(const std::string& display) {
  std::string w;
  vumo_test::WaitFor([&] { return static_cast<bool>(std::istringstream(vumo_test::OnDisplay(display, "xdotool search --onlyvisible --name VUMO")) >> w); },
                     std::chrono::seconds(10));
  return w;
}

TEST(NetPlay, AJoiningWindowSaysItConnectsWhileTheHostIsSlowAndNamesWhyItGaveUp) {
  // The joining side's machine waits for the host's start; its window opens at once and
  // says it is connecting, in the game's letters, while the host holds the start back. At
  // the time-out it names why there, and goes back to its menus, which name it again.
  const fs::path dir = vumo_test::Scratch("net-", "connecting");
  vumo_test::Xvfb x(dir / "xvfb.log", std::chrono::seconds(10));
  ASSERT_FALSE(x.display().empty()) << "no X server";
  const uint16_t port = FreePort();
  SlowHost host(port);
  pid_t j = JoiningWindow(x.display(), dir, port);
  auto window = [&] { return WindowOn(x.display()); };
  auto err = [&] { return vumo_test::ReadFile(dir / ".stderr"); };
  const std::string gave_up = "vumo: the other side sent nothing for 5 s while waiting for the host's start\n";
  const std::string back = "vumo: back to the menus of a game on this computer\n";
  const std::string w = window();
  ASSERT_FALSE(w.empty()) << err();
  // The band's words, read between two looks at the terminal: which words they can be is
  // known. Those of the end differ from the last of connecting.
  auto band = [&] {
    const vumo_test::XImage shown = vumo_test::Xwd(x.display(), "-id " + w);
    return std::vector<uint32_t>(shown.rgb.begin() + std::min<size_t>(shown.rgb.size(), 74 * 240 / 200 * shown.w),
                                 shown.rgb.begin() + std::min<size_t>(shown.rgb.size(), 112 * 240 / 200 * shown.w));
  };
  std::vector<uint32_t> connecting;
  EXPECT_TRUE(vumo_test::WaitFor(
      [&] {
        if (WordsInTheBand(x.display(), w) <= 300 || Contains(err(), gave_up)) return false;
        connecting = band();
        return !Contains(err(), gave_up);
      },
      std::chrono::seconds(4)))
      << "no words while connecting\n" << err();
  EXPECT_TRUE(host.met());
  vumo_test::WaitFor([&] {
    const std::vector<uint32_t> now = band();
    if (Contains(err(), gave_up)) return true;
    connecting = now;  // the last of connecting
    return false;
  }, std::chrono::seconds(8));
  EXPECT_TRUE(vumo_test::WaitFor(
      [&] { return Contains(err(), gave_up) && WordsInTheBand(x.display(), w) > 300 && band() != connecting && !Contains(err(), back); },
      std::chrono::seconds(3)))
      << "the end not named in the window\n" << err();
  ASSERT_TRUE(vumo_test::WaitFor([&] { return Contains(err(), back); }, std::chrono::seconds(5))) << err();
  const std::string again = window();
  ASSERT_FALSE(again.empty()) << err();
  EXPECT_TRUE(vumo_test::WaitFor([&] { return WordsInTheBand(x.display(), again) > 300; }, std::chrono::seconds(5)));
  kill(j, SIGINT);
  EXPECT_EQ(vumo_test::Reap(j, std::chrono::seconds(10)), 0) << err();
}

TEST(NetPlay, AJoiningWindowClosedWhileConnectingEndsTheProgram) {
  // The window's events are read while it connects: closing it (through a window manager,
  // which asks the window to close) ends the program, as the player chose, and does not wait
  // for the time-out nor go back to the menus.
  const fs::path dir = vumo_test::Scratch("net-", "connecting-closed");
  vumo_test::Xvfb x(dir / "xvfb.log", std::chrono::seconds(10));
  ASSERT_FALSE(x.display().empty()) << "no X server";
  pid_t wm = vumo_test::Spawn({"evilwm", "-fn", "fixed"}, {{"DISPLAY", x.display()}}, dir / "wm.log");
  ASSERT_TRUE(vumo_test::WaitFor([&] { return Contains(vumo_test::OnDisplay(x.display(), "xprop -root _NET_SUPPORTED"), "_NET_WM_STATE"); },
                                 std::chrono::seconds(10)))
      << vumo_test::ReadFile(dir / "wm.log");
  const uint16_t port = FreePort();
  SlowHost host(port);
  pid_t j = JoiningWindow(x.display(), dir, port);
  const std::string w = WindowOn(x.display());
  ASSERT_FALSE(w.empty()) << vumo_test::ReadFile(dir / ".stderr");
  vumo_test::WaitFor([&] { return WordsInTheBand(x.display(), w) > 300; }, std::chrono::seconds(4));
  vumo_test::OnDisplay(x.display(), "xdotool windowfocus --sync " + w + " key ctrl+alt+Escape");  // evilwm's close
  EXPECT_EQ(vumo_test::Reap(j, std::chrono::seconds(10)), 5) << vumo_test::ReadFile(dir / ".stderr");
  const std::string err = vumo_test::ReadFile(dir / ".stderr");
  EXPECT_TRUE(Contains(err, "vumo: net game stopped before it began\n")) << err;
  EXPECT_FALSE(Contains(err, "back to the menus")) << err;
  kill(wm, SIGTERM);
  vumo_test::Reap(wm, std::chrono::seconds(5));
}

// Two network namespaces of this test's own, each with a tap device on a VDE switch, the
// switches joined by vde-wirefilter with delay, jitter and loss (this kernel has no netem).
// Everything goes at the end: the filter, the switches, the namespaces. Needs root, ip,
// vde_switch and wirefilter (Debian's vde2); without them the test is skipped.
class Namespaces {
 public:
  Namespaces(const fs::path& dir, const std::string& filter) : dir_(dir) {
    const std::string tag = std::to_string(getpid());
    ns_[0] = "vumo-" + tag + "-host";
    ns_[1] = "vumo-" + tag + "-join";
    for (int i = 0; i < 2; ++i) {
      const std::string in = "ip netns exec " + ns_[i] + " ";
      const std::string sock = (dir / ("switch" + std::to_string(i))).string();
      if (!Sh("ip netns add " + ns_[i]) || !Sh(in + "ip tuntap add vumo0 mode tap") ||
          !Sh(in + "ip addr add 10.77.0." + std::to_string(i + 1) + "/24 dev vumo0") || !Sh(in + "ip link set vumo0 up") ||
          !Sh(in + "ip link set lo up") ||
          !Sh(in + "vde_switch --daemon --hub --tap vumo0 --sock " + sock + " --pidfile " + sock + ".pid"))
        return;
      made_ = i + 1;
    }
    // The filter lives at most two minutes: its console's input ends then.
    filter_ = fork();
    if (filter_ == 0) {
      setpgid(0, 0);
      const std::string cmd = "sleep 120 | wirefilter -v " + (dir / "switch0").string() + ":" + (dir / "switch1").string() +
                              " " + filter + " >" + (dir / "wirefilter.log").string() + " 2>&1";
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(filter_, filter_);
    ok_ = filter_ > 0;
  }
  ~Namespaces() {
    if (filter_ > 0) {
      kill(-filter_, SIGTERM);
      vumo_test::Reap(filter_, std::chrono::seconds(5));
    }
    for (int i = 0; i < made_; ++i) {
      const std::string pid = vumo_test::ReadFile(dir_ / ("switch" + std::to_string(i) + ".pid"));
      if (!pid.empty()) kill(std::stoi(pid), SIGTERM);
    }
    for (int i = 0; i < 2; ++i) Sh("ip netns delete " + ns_[i]);
  }
  bool ok() const { return ok_; }
  // The command line prefix that runs a program in side i's namespace.
  std::vector<std::string> In(int i) const { return {"ip", "netns", "exec", ns_[i]}; }

 private:
  static bool Sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }
  fs::path dir_;
  std::string ns_[2];
  int made_ = 0;
  pid_t filter_ = -1;
  bool ok_ = false;
};

TEST(NetPlay, AcrossNetworkNamespacesWithDelayJitterAndLossBothSidesStayInStep) {
  for (const char* tool : {"ip", "vde_switch", "wirefilter"})
    if (std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) != 0) GTEST_SKIP() << tool << " is missing";
  if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
  Pair pair("netns");
  // 25 ms +- 10 ms each way, 2% of the frames lost each way.
  Namespaces ns(pair.host, "-d 25+10 -l 2");
  if (!ns.ok()) GTEST_SKIP() << "no network namespaces here";
  std::string keys;
  for (int t = 500; t < 4500; t += 250) keys += std::to_string(t) + " tap " + (t % 500 ? "A" : "Z") + " 60\n";
  vumo_test::WriteFile(pair.host / "keys.txt", vumo_test::ThroughTheMenus(keys + "5000 end\n"));
  vumo_test::WriteFile(pair.join / "keys.txt", vumo_test::ShiftScript(keys, 120) + "20000 end\n");
  auto start = [&](int side, const fs::path& dir, const Env& env) {
    std::vector<std::string> argv = ns.In(side);
    argv.push_back(VUMO_BINARY);
    Env all = {{"VUMO_HEADLESS", "1"}, {"VUMO_REALTIME", "1"}, {"VUMO_SCRIPT", (dir / "keys.txt").string()},
               {"VUMO_RECORD", (dir / "net.rec").string()}};
    all.insert(all.end(), env.begin(), env.end());
    return vumo_test::Spawn(argv, all, dir / ".stdout", dir / ".stderr", dir);
  };
  pid_t h = start(0, pair.host, {{"VUMO_HOST", std::to_string(pair.port)}});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  pid_t j = start(1, pair.join, {{"VUMO_JOIN", "10.77.0.1:" + std::to_string(pair.port)}, {"TMPDIR", pair.join.string()}});
  const int join = vumo_test::Reap(j, std::chrono::seconds(40)), host = vumo_test::Reap(h, std::chrono::seconds(10));
  const std::string host_err = vumo_test::ReadFile(pair.host / ".stderr"), join_err = vumo_test::ReadFile(pair.join / ".stderr");
  ASSERT_EQ(host, 0) << host_err;
  ASSERT_EQ(join, 0) << join_err;
  EXPECT_TRUE(vumo_test::ReadFile(pair.host / "net.rec") == vumo_test::ReadFile(pair.join / "net.rec"));
  for (const std::string* err : {&host_err, &join_err}) {
    const size_t at = err->find("vumo: net game: ");
    ASSERT_NE(at, std::string::npos) << *err;
    EXPECT_EQ(err->find("out of step"), std::string::npos) << *err;
    std::cout << err->substr(at, err->find('\n', at) - at) << "\n";
  }
}

TEST(NetPlay, DataFilesThatDifferAreNamedOnBothSides) {
  Pair pair("files");
  std::string pal = vumo_test::ReadFile(pair.join / "vumo.pal");
  pal[100] ^= 1;
  vumo_test::WriteFile(pair.join / "vumo.pal", pal);
  auto [host, join] = pair.Play("10000 end\n", "10000 end\n");
  EXPECT_EQ(host.status, 6);
  EXPECT_EQ(join.status, 6);
  for (const Result* r : {&host, &join})
    EXPECT_TRUE(Contains(r->err, "vumo: the data files differ: vumo.pal differs between the two sides\n")) << r->err;
}

TEST(NetPlay, APeerOfAnotherVersionOrSendingGarbageIsRefusedByName) {
  struct Case {
    const char* name;
    std::vector<uint8_t> send;
    const char* host_says;
  };
  const Case cases[] = {
      {"version", pc::net::Encode(Hello(99, pc::net::Role::kJoin)),
       "vumo: the other side speaks net game version 99, this one version 2\n"},
      {"garbage", Bytes({0x01, 0xDE, 0xAD, 0xBE, 0xEF, 0x00}), "vumo: the other side sent a bad message (not a VUMO! net game)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = vumo_test::Scratch("net-", std::string("refuse-") + c.name);
    const uint16_t port = FreePort();
    vumo_test::WriteFile(dir / "keys.txt", "10000 end\n");
    pid_t host = vumo_test::Start(VUMO_BINARY, dir,
                                  {{"VUMO_HOST", std::to_string(port)}, {"VUMO_SCRIPT", (dir / "keys.txt").string()}});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
      // Bytes that are not ENet's at all, to the host's port first: it takes no notice.
      int fd = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const char junk[] = "\xFF\x00garbage\x13\x37";
      sendto(fd, junk, sizeof junk, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
      close(fd);
    }
    FakePeer peer(port);
    ASSERT_TRUE(peer.link && peer.link->connected());
    peer.link->Send(c.send);
    peer.link->Flush();
    peer.Listen();
    Result r = vumo_test::Collect(host, dir);
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.err.substr(r.err.find("vumo: the other side s")), c.host_says) << r.err;
    // The host said who it is, then why it refuses.
    ASSERT_EQ(peer.got.size(), 2u);
    EXPECT_EQ(peer.got[1].kind, Kind::kRefuse);
    EXPECT_TRUE(Contains(c.host_says, peer.got[1].text)) << peer.got[1].text;
  }
}

TEST(NetPlay, APeerThatVanishesOrNeverAnswersEndsTheGameWithinTheTimeOut) {
  // The joining side is killed in the middle of the game: the host ends, named, and keeps
  // its recording.
  Pair pair("vanish");
  vumo_test::WriteFile(pair.host / "keys.txt", vumo_test::ThroughTheMenus("600000 end\n"));
  vumo_test::WriteFile(pair.host / "vumo!.cfg", ComputersConfig());
  pid_t h = vumo_test::Start(VUMO_BINARY, pair.host,
                             {{"VUMO_HOST", std::to_string(pair.port)},
                              {"VUMO_SCRIPT", (pair.host / "keys.txt").string()},
                              {"VUMO_RECORD", (pair.host / "net.rec").string()}});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  pid_t j = vumo_test::Start(VUMO_BINARY, pair.join, {{"VUMO_JOIN", Join(pair.port)}, {"TMPDIR", pair.join.string()}});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(j, SIGKILL);
  const auto killed = std::chrono::steady_clock::now();
  vumo_test::Collect(j, pair.join);
  Result host = vumo_test::Collect(h, pair.host);
  const auto took = std::chrono::steady_clock::now() - killed;
  EXPECT_EQ(host.status, 5) << host.err;
  EXPECT_TRUE(Contains(host.err, "vumo: the other side sent nothing for 5 s: the net game is over\n") ||
              Contains(host.err, "vumo: the connection to the other side was lost\n"))
      << host.err;
  EXPECT_LT(took, std::chrono::seconds(6)) << "the time-out is 5 s";
  pc::Recording rec;
  std::string error;
  ASSERT_TRUE(pc::ReadRecording((pair.host / "net.rec").string(), &rec, &error)) << error;
  EXPECT_TRUE(rec.finished);

  // Nobody at the address: the joining side gives up after 5 s.
  const auto start = std::chrono::steady_clock::now();
  Result lone = vumo_test::Run(VUMO_BINARY, pair.join, {{"VUMO_JOIN", Join(FreePort())}});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  EXPECT_EQ(lone.status, 5);
  EXPECT_TRUE(Contains(lone.err, "vumo: no answer from 127.0.0.1\n")) << lone.err;
}

// A joining side in this process that says who it is by the host's own hello (so its data
// files are the host's), takes the start, and then sends what the case says, over and over
// or once, or nothing at all; it keeps its end of the connection up until told to stop.
class FakeJoiner {
 public:
  FakeJoiner(uint16_t port, std::vector<std::vector<uint8_t>> send) : peer_(port), send_(std::move(send)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~FakeJoiner() {
    stop_ = true;
    thread_.join();
  }
  bool connected() const { return peer_.link && peer_.link->connected(); }

 private:
  void Run() {
    if (!peer_.link) return;
    pc::net::Reader reader(pc::net::Role::kHost, 128);
    std::vector<uint8_t> bytes;
    bool started = false;
    size_t next = 0;
    while (!stop_) {
      if (peer_.link->Service(1, &bytes) == pc::net::Link::Event::kMessage) {
        Message m;
        std::string error;
        if (!reader.Read(bytes.data(), bytes.size(), &m, &error)) continue;
        if (m.kind == Kind::kHello) {
          m.role = pc::net::Role::kJoin;
          peer_.link->Send(pc::net::Encode(m));
        }
        started = started || m.kind == Kind::kStart;
      }
      for (int i = 0; i < 64 && started && next < send_.size(); ++i) peer_.link->Send(send_[next++], false);
      peer_.link->Flush();
    }
  }
  FakePeer peer_;
  std::vector<std::vector<uint8_t>> send_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(NetPlay, AnEndThisSideDidNotChooseGoesBackToItsMenus) {
  // The host's machine has begun; the other side sends garbage, floods it with inputs, says
  // it is further on than it can be, or says nothing more. The host names why, and (as the window does: VUMO_NET_END=menus)
  // starts again as a game alone: the same key script then plays on this computer from
  // the menus, to the same picture as a game alone, and ends as that game ends.
  const std::vector<std::vector<uint8_t>> flood(4200, pc::net::Encode(Inputs(100)));  // each one sound
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> send;
    const char* host_says;
  } cases[] = {
      {"garbage", {Bytes({0x04, 0xDE, 0xAD})}, "vumo: the other side sent a bad message (inputs with a bad count of slots)"},
      {"flood", flood, "vumo: the other side flooded this one with messages"},
      {"ahead", {pc::net::Encode(Inputs(3000))}, "vumo: the other side ran ahead of this one's slots"},
      {"silent", {}, "vumo: the other side sent nothing for 5 s"},
  };
  const std::string script = "3000 shot menus.png\n4000 end\n";
  const Env same = {{"VUMO_BIOS_TICKS", "4321"}};
  const fs::path alone = vumo_test::Scratch("net-", "back-alone");
  ASSERT_EQ(vumo_test::RunScript(VUMO_BINARY, alone, script, same).status, 0);
  const std::string menus = vumo_test::ReadFile(alone / "menus.png");
  ASSERT_FALSE(menus.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = vumo_test::Scratch("net-", std::string("back-") + c.name);
    const uint16_t port = FreePort();
    vumo_test::WriteFile(dir / "keys.txt", script);
    Env env = same;
    env.insert(env.end(), {{"VUMO_HOST", std::to_string(port)}, {"VUMO_NET_END", "menus"},
                           {"VUMO_SCRIPT", (dir / "keys.txt").string()}, {"VUMO_RECORD", (dir / "net.rec").string()}});
    const auto begun = std::chrono::steady_clock::now();
    pid_t host = vumo_test::Start(VUMO_BINARY, dir, env);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Result r;
    {
      FakeJoiner joiner(port, c.send);
      ASSERT_TRUE(joiner.connected());
      r = vumo_test::Collect(host, dir);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(8)) << "the time-out is 5 s";
    EXPECT_EQ(r.status, 0) << r.err;
    const size_t why = r.err.find(c.host_says), back = r.err.find("vumo: back to the menus of a game on this computer\n");
    ASSERT_NE(why, std::string::npos) << r.err;
    ASSERT_NE(back, std::string::npos) << r.err;
    EXPECT_LT(why, back);
    EXPECT_TRUE(vumo_test::ReadFile(dir / "menus.png") == menus) << "not the menus of a game alone";
    // The net game's recording is kept, ended, and not written over by the game alone.
    pc::Recording rec;
    std::string error;
    ASSERT_TRUE(pc::ReadRecording((dir / "net.rec").string(), &rec, &error)) << error;
    EXPECT_TRUE(rec.finished);
    EXPECT_LT(rec.last_when, pc::kPitHz) << "the net game's recording went on";
  }
}

TEST(NetPlay, AGameForcedOutOfStepIsCaughtWithinASecondAndNamedOnBothSides) {
  // Two people playing: the host's player goes through the menus and taps A now and then;
  // the joining side takes the first key-down as a key-up (the test switch).
  Pair pair("desync");
  std::string keys;
  for (int t = 3000; t < 20000; t += 700) keys += std::to_string(t) + " tap A 100\n";
  auto [host, join] = pair.Play(vumo_test::ThroughTheMenus(keys + "30000 end\n"), "40000 end\n", {},
                                {{"VUMO_NET_FLIP", "1"}});
  EXPECT_EQ(host.status, 4) << host.err;
  EXPECT_EQ(join.status, 4) << join.err;
  pair.ExpectNoCopyLeft();
  // The flipped key: the first key-down of the host's, by its recording (Enter in the menus).
  pc::Recording rec;
  std::string error;
  ASSERT_TRUE(pc::ReadRecording((pair.join / "net.rec").string(), &rec, &error)) << error;
  EXPECT_TRUE(rec.finished);
  ASSERT_TRUE(pc::ReadRecording((pair.host / "net.rec").string(), &rec, &error)) << error;
  EXPECT_TRUE(rec.finished);
  pc::Cycles flipped = 0;
  for (const pc::RecordedInput& e : rec.inputs)
    if (e.kind == pc::RecordedInput::Kind::kKeyDown) {
      flipped = e.when;
      break;
    }
  ASSERT_GT(flipped, 0u);
  // "... out of step ... at frame N: <parts> differ", on both sides.
  for (const Result* r : {&host, &join}) {
    const size_t at = r->err.find("at frame ");
    ASSERT_NE(at, std::string::npos) << r->err;
    EXPECT_TRUE(Contains(r->err, "out of step")) << r->err;
    EXPECT_TRUE(Contains(r->err, "the picture")) << r->err;
    const uint64_t frame = std::stoull(r->err.substr(at + 9));
    const uint64_t flipped_frame = pc::Vga::FrameAt(flipped);
    EXPECT_GE(frame, flipped_frame);
    EXPECT_LE(frame - flipped_frame, 70u) << "caught more than a second (70 frames) late";
  }
}

}  // namespace
