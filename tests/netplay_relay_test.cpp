// Net play through the relay: a real vumo-relay process on loopback and real processes of
// the game, headless, meeting by a room code: a computer match played to the statistics
// screen with the same recording on both sides and a watcher's; the relay's refusals named
// (a room it has not, a code that is none, no relay at the address); a relay that breaks
// its protocol, named; and the relay gone in
// the middle of a game, both sides saying so and ending as a lost connection ends.
// Depends on: the game (VUMO_BINARY) and the relay (VUMO_RELAY_BINARY), relay/relay_process.h,
// tests/netplay_procs.h, tests/program_run.h, platform/net/relay_wire.h, libwebsockets (a false
// relay), POSIX signals. Owns: no globals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <libwebsockets.h>

#include <atomic>
#include <cstring>
#include <deque>

#include "platform/net/relay_wire.h"
#include "platform/recording.h"
#include "relay/relay_process.h"
#include "tests/netplay_procs.h"
#include "tests/program_run.h"

namespace fs = std::filesystem;

namespace {

using vumo_test::Env;
using vumo_test::Result;

constexpr auto kHangGuard = std::chrono::seconds(30);  // each of these ends well within this

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Waits (kHangGuard at most) for a line of a process's stderr that begins with what, and
// gives the rest of that line; "" if it never came.
std::string AwaitLine(const fs::path& dir, const std::string& what) {
  const auto until = std::chrono::steady_clock::now() + kHangGuard;
  while (std::chrono::steady_clock::now() < until) {
    const std::string err = vumo_test::ReadFile(dir / ".stderr");
    const size_t at = err.find(what);
    const size_t end = at == std::string::npos ? at : err.find('\n', at);
    if (end != std::string::npos) return err.substr(at + what.size(), end - at - what.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return "";
}

// A relay on loopback, a host that asks it for a room (with its settings file, if any),
// and the room's code.
struct Room {
  relay::RelayProcess relay;
  fs::path host;
  pid_t host_pid = -1;
  std::string code;

  Room(const std::string& name, const std::string& host_script, const std::string& config, Env env = {},
       const std::vector<std::string>& relay_options = {})
      : host(vumo_test::Scratch("relay-", name + "-host")) {
    if (!relay.Start(VUMO_RELAY_BINARY, relay_options)) return;
    vumo_test::WriteFile(host / "keys.txt", host_script);
    if (!config.empty()) vumo_test::WriteFile(host / "vumo!.cfg", config);
    env.insert(env.end(), {{"VUMO_HOST", "1"}, {"VUMO_RELAY", address()},
                           {"VUMO_SCRIPT", (host / "keys.txt").string()},
                           {"VUMO_RECORD", (host / "net.rec").string()}});
    host_pid = vumo_test::Start(VUMO_BINARY, host, env);
    const std::string said = AwaitLine(host, "vumo: room code ");
    code = said.substr(0, said.find(':'));
  }
  ~Room() {
    if (host_pid > 0) {
      kill(host_pid, SIGKILL);
      vumo_test::Collect(host_pid, host);
    }
  }
  // The host's end, waited for kHangGuard at most (then it is killed).
  Result Host() {
    const auto until = std::chrono::steady_clock::now() + kHangGuard;
    for (;;) {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(host_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0) break;
      if (std::chrono::steady_clock::now() >= until) {
        kill(host_pid, SIGKILL);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Result r = vumo_test::Collect(host_pid, host);
    host_pid = -1;
    return r;
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(relay.port()); }
  // Another side in dir, joining (or watching) the room by its code, typed in small letters.
  pid_t Enter(const fs::path& dir, const char* how, const std::string& script, Env env = {}) const {
    std::string typed = code;
    for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    env.insert(env.end(), {{how, typed}, {"VUMO_RELAY", address()}, {"TMPDIR", dir.string()},
                           {"VUMO_RECORD", (dir / "net.rec").string()}});
    if (!script.empty()) {
      vumo_test::WriteFile(dir / "keys.txt", script);
      env.emplace_back("VUMO_SCRIPT", (dir / "keys.txt").string());
    }
    return vumo_test::Start(VUMO_BINARY, dir, env);
  }
};

TEST(NetPlay, ThroughARelayAComputerMatchPlaysToTheStatisticsWithTheSameRecordingOnAllSides) {
  // The host opens a room; the other player joins by its code; a watcher comes by the
  // same code once the game has begun.
  constexpr int kBoundMs = 900000, kShotEvery = 5000;
  std::string shots;
  for (int t = kShotEvery; t <= kBoundMs; t += kShotEvery) shots += std::to_string(t) + " shot s" + std::to_string(t) + ".png\n";
  const fs::path join = vumo_test::Scratch("relay-", "match-join"), watch = vumo_test::Scratch("relay-", "match-watch");
  fs::remove(join / "vumo!.cfg");  // the joining side has none: it runs the host's
  fs::remove(watch / "vumo!.cfg");
  const auto start = std::chrono::steady_clock::now();
  // Headless, the machines run as fast as they can: far more messages a second than a game
  // on the real clock sends (some 50), which the relay's rate is for.
  Room room("match", vumo_test::ThroughTheMenus(shots + std::to_string(kBoundMs + 100) + " end\n"),
            vumo_test::ComputersConfig(), {}, {"--rate", "100000", "--byte-rate", "1000000000"});
  ASSERT_EQ(room.code.size(), 4u) << vumo_test::ReadFile(room.host / ".stderr");
  const pid_t j = room.Enter(join, "VUMO_JOIN",
                             vumo_test::ShiftScript(shots, vumo_test::kMatchAskedMs) + std::to_string(kBoundMs + 60000) + " end\n");
  ASSERT_FALSE(AwaitLine(room.host, "vumo: net game started").empty());
  const pid_t w = room.Enter(watch, "VUMO_WATCH", "");
  const Result joined = vumo_test::Collect(j, join), watched = vumo_test::Collect(w, watch), host = room.Host();
  EXPECT_LT(std::chrono::steady_clock::now() - start, kHangGuard);
  ASSERT_EQ(host.status, 0) << host.err;
  ASSERT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(watched.status, 0) << watched.err;
  EXPECT_TRUE(Contains(joined.err, "vumo: in room " + room.code + " on the relay at " + room.address() + "\n"))
      << joined.err;
  EXPECT_TRUE(Contains(host.err, "vumo: a watcher came at frame ")) << host.err;
  const std::string rec = vumo_test::ReadFile(room.host / "net.rec");
  ASSERT_FALSE(rec.empty());
  EXPECT_TRUE(rec == vumo_test::ReadFile(join / "net.rec")) << "the two recordings differ";
  EXPECT_TRUE(rec == vumo_test::ReadFile(watch / "net.rec")) << "the watcher's recording differs\n" << watched.err;
  EXPECT_FALSE(fs::exists(join / "vumo!.cfg")) << "the host's settings were written into the joining side's folder";

  int stats = -1;
  for (int t = kShotEvery; t <= kBoundMs && stats < 0; t += kShotEvery) {  // s<t>.png: t after the menus
    const std::string name = "s" + std::to_string(t) + ".png";
    ASSERT_TRUE(vumo_test::ReadFile(room.host / name) == vumo_test::ReadFile(join / name)) << name;
    const vumo_test::Picture p = vumo_test::ReadPng(room.host / name);
    ASSERT_TRUE(p.ok) << name;
    if (vumo_test::Statistics(p)) stats = t;
  }
  EXPECT_GT(stats, 0) << "no statistics within " << kBoundMs / 1000 << " s of machine time";
  // One room opened and closed, named by its number only: never by its code.
  const std::string log = room.relay.log();
  EXPECT_TRUE(Contains(log, "vumo-relay: room 1 opened")) << log;
  EXPECT_FALSE(Contains(log, room.code)) << log;
}

TEST(NetPlay, ThroughARelayARefusalIsNamedAndEndsAsARefusedGame) {
  relay::RelayProcess relay;
  ASSERT_TRUE(relay.Start(VUMO_RELAY_BINARY, {}));
  const std::string at = "127.0.0.1:" + std::to_string(relay.port());
  relay::RelayProcess gone;  // a relay that was, so nothing listens on its port
  ASSERT_TRUE(gone.Start(VUMO_RELAY_BINARY, {}));
  const std::string nowhere = "127.0.0.1:" + std::to_string(gone.port());
  gone.Stop();
  struct Case {
    const char* name;
    Env env;
    int status;
    std::string says;
  } cases[] = {
      {"a room the relay has not", {{"VUMO_JOIN", "ZZZZ"}, {"VUMO_RELAY", at}}, 6, "vumo: the relay has no room ZZZZ\n"},
      {"watching one", {{"VUMO_WATCH", "ab.cd"}, {"VUMO_RELAY", at}}, 2,
       "vumo: VUMO_WATCH=ab.cd: takes a room code through the relay (4 to 8 letters)\n"},
      {"a code of letters codes never use", {{"VUMO_JOIN", "ABCI"}, {"VUMO_RELAY", at}}, 2,
       "vumo: VUMO_JOIN=ABCI: takes a room code through the relay (4 to 8 letters)\n"},
      {"no relay at the address", {{"VUMO_JOIN", "ABCD"}, {"VUMO_RELAY", nowhere}}, 5,
       "vumo: cannot reach the relay at " + nowhere + "\n"},
      {"a relay without a game", {{"VUMO_RELAY", at}}, 2,
       "vumo: VUMO_RELAY: goes with VUMO_HOST, VUMO_JOIN or VUMO_WATCH (the room's code)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = vumo_test::Scratch("relay-", "refused");
    const auto start = std::chrono::steady_clock::now();
    const Result r = vumo_test::Run(VUMO_BINARY, dir, c.env);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8)) << "an answer within 5 s";
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
  }
  // A room with its two players: a third who would play is told it is full.
  Room room("full", "", "", {{"VUMO_REALTIME", "1"}});
  ASSERT_EQ(room.code.size(), 4u);
  const fs::path second = vumo_test::Scratch("relay-", "full-second"), third = vumo_test::Scratch("relay-", "full-third");
  const pid_t p2 = room.Enter(second, "VUMO_JOIN", "", {{"VUMO_REALTIME", "1"}});
  ASSERT_FALSE(AwaitLine(second, "vumo: net game started").empty());
  const Result r3 = vumo_test::Collect(room.Enter(third, "VUMO_JOIN", ""), third);
  EXPECT_EQ(r3.status, 6) << r3.err;
  EXPECT_TRUE(Contains(r3.err, "vumo: room " + room.code + " is full\n")) << r3.err;
  kill(p2, SIGINT);
  vumo_test::Collect(p2, second);
}

// A false relay on loopback: to whoever connects, once it has said its hello, the frames
// given (binary, or text where the case says), in order, then nothing.
class FalseRelay {
 public:
  struct Frame {
    std::vector<uint8_t> bytes;
    bool text = false;
  };
  explicit FalseRelay(std::vector<Frame> frames) : frames_(frames.begin(), frames.end()) {
    lws_set_log_level(LLL_ERR, nullptr);
    lws_context_creation_info info;
    std::memset(&info, 0, sizeof info);
    info.port = 0;
    info.iface = "127.0.0.1";
    info.protocols = kProtocols;
    info.user = this;
    context_ = lws_create_context(&info);
    if (!context_) return;
    port_ = lws_get_vhost_listen_port(lws_get_vhost_by_name(context_, "default"));
    thread_ = std::thread([this] {
      while (!stop_) lws_service(context_, 0);
    });
  }
  ~FalseRelay() {
    stop_ = true;
    if (context_) lws_cancel_service(context_);
    if (thread_.joinable()) thread_.join();
    if (context_) lws_context_destroy(context_);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  static int Callback(lws* wsi, lws_callback_reasons reason, void*, void*, size_t) {
    auto* self = static_cast<FalseRelay*>(lws_context_user(lws_get_context(wsi)));
    if (!self) return 0;
    if (reason == LWS_CALLBACK_RECEIVE) lws_callback_on_writable(wsi);  // its hello
    if (reason == LWS_CALLBACK_SERVER_WRITEABLE && !self->frames_.empty()) {
      Frame f = std::move(self->frames_.front());
      self->frames_.pop_front();
      std::vector<uint8_t> b(LWS_PRE + f.bytes.size());
      std::memcpy(b.data() + LWS_PRE, f.bytes.data(), f.bytes.size());
      lws_write(wsi, b.data() + LWS_PRE, f.bytes.size(), f.text ? LWS_WRITE_TEXT : LWS_WRITE_BINARY);
      if (!self->frames_.empty()) lws_callback_on_writable(wsi);
    }
    return 0;
  }
  static constexpr lws_protocols kProtocols[] = {{"vumo-relay", Callback, 0, 16384, 0, nullptr, 0},
                                                 {nullptr, nullptr, 0, 0, 0, nullptr, 0}};
  std::deque<Frame> frames_;
  lws_context* context_ = nullptr;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(NetPlay, ThroughARelayARelayThatBreaksItsProtocolIsNamedAndLeft) {
  using relay::Role;
  const auto welcome = relay::Welcome(Role::kPlayer, relay::kPlayerId, 10000, "ABCD");
  const uint8_t payload[] = {1};
  using Frames = std::vector<FalseRelay::Frame>;
  const auto hosting = relay::Welcome(Role::kHost, relay::kHostId, 10000, "ABCD");
  const auto arrived = relay::Peer(relay::PeerEvent::kArrived, relay::kPlayerId);
  struct Case {
    Frames frames;
    const char* says;  // "the relay sent a bad message (...)"
    bool host = false;  // to a host (else to a joining side)
  } cases[] = {
      {{{relay::Data(relay::kHostId, payload, 1)}}, "something before its welcome"},
      {{{relay::Welcome(Role::kHost, relay::kHostId, 10000, "ABCD")}}, "a welcome of another role"},
      {{{relay::Welcome(Role::kPlayer, relay::kPlayerId, 10000, "ZZZZ")}}, "a welcome to another room"},
      {{{relay::Welcome(Role::kPlayer, 3, 10000, "ABCD")}}, "a welcome with an id out of its range"},
      {{{welcome}, {welcome}}, "a second welcome"},
      {{{welcome}, {relay::Data(2, payload, 1)}}, "data from someone not the host"},
      {{{welcome}, {relay::Peer(relay::PeerEvent::kArrived, 2)}}, "news of the room's peers to one not the host"},
      {{{welcome}, {std::vector<uint8_t>(9000, 2)}}, "over 8194 bytes"},
      {{{welcome}, {{'h', 'i'}, true}}, "text"},
      {{{welcome}, {{9}}}, "a message of an unknown kind"},
      {{{hosting}, {relay::Data(relay::kPlayerId, payload, 1)}}, "data from someone not in the room", true},
      {{{hosting}, {arrived}, {arrived}}, "a peer arriving twice or never allowed", true},
      {{{hosting}, {relay::Peer(relay::PeerEvent::kLeft, 5)}}, "a peer leaving who never came", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    Frames frames = c.frames;  // and then its last word, so that a side that took the rest ends too
    frames.push_back({relay::Closed(relay::Why::kShutdown, relay::kNobody, "stopping")});
    FalseRelay fake(frames);
    const fs::path dir = vumo_test::Scratch("relay-", "false");
    const Result r = vumo_test::Run(VUMO_BINARY, dir,
                                    {{c.host ? "VUMO_HOST" : "VUMO_JOIN", c.host ? "1" : "ABCD"}, {"VUMO_RELAY", fake.address()}});
    EXPECT_EQ(r.status, 5) << r.err;
    EXPECT_TRUE(Contains(r.err, std::string("vumo: the relay sent a bad message (") + c.says + ")\n")) << r.err;
  }
}

TEST(NetPlay, ThroughARelayTheRelayGoneEndsTheGameOnBothSidesNamed) {
  // On the real clock, in the middle of the game: the relay killed, or stopped (it says so
  // first). The host goes back to its menus as the window does; the joining side ends with
  // the status of a lost connection, as the headless game does. Both keep their recordings.
  struct Case {
    int signal;
    const char* says;
  } cases[] = {{SIGKILL, "the relay went away"}, {SIGTERM, "the relay is stopping"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const Env realtime = {{"VUMO_REALTIME", "1"}};
    Env host_env = realtime;
    host_env.emplace_back("VUMO_NET_END", "menus");
    Room room(std::string("gone-") + std::to_string(c.signal), vumo_test::ThroughTheMenus("2000 end\n"),
              vumo_test::ComputersConfig(), host_env);
    ASSERT_EQ(room.code.size(), 4u);
    const fs::path join = vumo_test::Scratch("relay-", "gone-join");
    const pid_t j = room.Enter(join, "VUMO_JOIN", "", realtime);
    ASSERT_FALSE(AwaitLine(join, "vumo: net game started").empty());
    ASSERT_FALSE(AwaitLine(room.host, "vumo: net game started").empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(room.relay.pid(), c.signal);
    const auto killed = std::chrono::steady_clock::now();
    const Result joined = vumo_test::Collect(j, join);
    EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::seconds(3)) << "told at once";
    const Result host = room.Host();
    room.relay.Stop();
    EXPECT_EQ(joined.status, 5) << joined.err;
    EXPECT_TRUE(Contains(joined.err, std::string("vumo: ") + c.says + "\n")) << joined.err;
    EXPECT_EQ(host.status, 0) << host.err;
    const size_t why = host.err.find(std::string("vumo: ") + c.says + "\n");
    const size_t back = host.err.find("vumo: back to the menus of a game on this computer\n");
    ASSERT_NE(why, std::string::npos) << host.err;
    ASSERT_NE(back, std::string::npos) << host.err;
    EXPECT_LT(why, back);
    for (const fs::path& dir : {room.host, join}) {
      pc::Recording rec;
      std::string error;
      ASSERT_TRUE(pc::ReadRecording((dir / "net.rec").string(), &rec, &error)) << dir << ": " << error;
      EXPECT_TRUE(rec.finished) << dir;
    }
  }
  // A host still waiting for its player: told at once too.
  Room waiting("gone-waiting", "", "", {{"VUMO_REALTIME", "1"}});
  ASSERT_EQ(waiting.code.size(), 4u);
  kill(waiting.relay.pid(), SIGKILL);
  const auto killed = std::chrono::steady_clock::now();
  const Result host = waiting.Host();
  EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::seconds(5)) << "told at once";
  EXPECT_EQ(host.status, 5) << host.err;
  EXPECT_TRUE(Contains(host.err, "vumo: the relay went away\n")) << host.err;
}

}  // namespace
