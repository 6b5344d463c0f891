// The relay's figures, each beside a floor measured in the same run: scripted peers on
// loopback, in rooms of a host and its player, each sending net-game-sized messages at the
// game's rate both ways; the relay's CPU (from /proc/PID/schedstat) and memory (VmRSS,
// VmHWM), and the round trip host -> relay -> player -> relay -> host beside a direct one
// (host -> an echoing peer -> host, on the same library and loop).
//   relay_load idle SECONDS                       a relay with nothing to do
//   relay_load relay ROOMS RATE SECONDS [THREADS] [RELAYS]
//        ROOMS rooms, each side sending RATE messages a second, through RELAYS relays of
//        one service (each --shard K/RELAYS: a host goes to any, its player to the one
//        its code names)
//   relay_load direct ROOMS RATE SECONDS [THREADS] [SERVERS]
//        the floor: the same peers and messages, each side to one of SERVERS echoing
//        servers (processes of their own on the same library and loop), which answer
//        each message at once
// Each prints one line: the server processes' CPU in % of a core, their memory (VmRSS
// before and after, VmHWM) and the round trips (median, 99th percentile).
// Depends on: relay/client.h, relay/relay_process.h, libwebsockets, POSIX threads.
// Owns: no globals.
#include <dirent.h>
#include <libwebsockets.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "relay/client.h"
#include "relay/relay_process.h"
#include "platform/net/relay_wire.h"

namespace {

using relay::Client;
using relay::ClientLoop;
using relay::RelayMessage;

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The sizes of a net game's messages: inputs of a slot or a few (10 to 26 bytes) and now
// and then the state's hashes (37 bytes).
constexpr size_t kSizes[] = {10, 18, 10, 26, 10, 18, 37, 10};
constexpr int kProbeEvery = 10;  // every tenth of a host's messages asks for an echo

enum Tag : uint8_t { kPlain = 0, kProbe = 1, kEcho = 2 };

std::vector<uint8_t> Payload(Tag tag, int64_t t, size_t size) {
  std::vector<uint8_t> p(std::max<size_t>(size, 9), 0x5A);
  p[0] = tag;
  std::memcpy(&p[1], &t, 8);
  return p;
}

// CPU time of a process so far, all its threads, in ns (the scheduler's own count).
int64_t CpuNs(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  int64_t total = 0;
  if (DIR* d = opendir(tasks.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream f(tasks + "/" + e->d_name + "/schedstat");
      int64_t ns = 0;
      if (f >> ns) total += ns;
    }
    closedir(d);
  }
  return total;
}

// A field of /proc/PID/status, in kB.
int64_t StatusKb(pid_t pid, const char* field) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::strlen(field) + 1);
  return -1;
}

struct Rtts {
  std::mutex mutex;
  std::vector<int64_t> us;
  void Add(const std::vector<int64_t>& v) {
    std::lock_guard<std::mutex> lock(mutex);
    us.insert(us.end(), v.begin(), v.end());
  }
  int64_t At(double q) {
    if (us.empty()) return -1;
    std::sort(us.begin(), us.end());
    return us[std::min(us.size() - 1, static_cast<size_t>(q * static_cast<double>(us.size())))];
  }
};

// One side of a room (or of a direct pair): sends at its rate, answers probes, times echoes.
struct Side {
  std::unique_ptr<Client> client;
  bool host = false;
  int64_t next_us = 0;
  int sent = 0;
  std::vector<int64_t> rtts;
  int64_t received = 0;
};

// Rooms on one loop: opens them, then sends for `seconds` (the measured time), then closes.
struct Shard {
  int rooms = 0, rate = 0;
  int first_room = 0;
  std::vector<int> ports;  // the relays of the service, in the order of their shards
  bool direct = false;  // the "room" is one peer and the echo server
  std::atomic<int> ready{0};
  std::atomic<bool> go{false}, stop{false}, failed{false};
  Rtts* rtts = nullptr;
  int64_t messages = 0;

  void Run() {
    ClientLoop loop;
    std::vector<Side> sides(static_cast<size_t>(rooms * 2));
    // Open each room: the host's hello, the code, the player's hello.
    for (int r = 0; r < rooms; ++r) {
      Side& h = sides[static_cast<size_t>(2 * r)];
      h.host = true;
      h.client = std::make_unique<Client>(loop, "127.0.0.1", ports[static_cast<size_t>(first_room + r) % ports.size()]);
      h.client->SendRaw(relay::Hello(relay::Role::kHost, ""));
    }
    auto welcomed = [&](Side& s) { return !s.client->received().empty() || s.client->state() == Client::State::kClosed; };
    for (int r = 0; r < rooms; ++r) {
      Side& h = sides[static_cast<size_t>(2 * r)];
      if (!loop.RunUntil([&] { return welcomed(h); }, 30000) || h.client->received().empty()) return Fail("no welcome");
      Side& p = sides[static_cast<size_t>(2 * r + 1)];
      const std::string code = h.client->received().front().code;
      // The player finds its relay by the code alone.
      const size_t server = direct ? static_cast<size_t>(first_room + r) % ports.size()
                                   : relay::RelayOfCode(code, static_cast<uint32_t>(ports.size()));
      p.client = std::make_unique<Client>(loop, "127.0.0.1", ports[server]);
      p.client->SendRaw(relay::Hello(direct ? relay::Role::kHost : relay::Role::kPlayer, direct ? "" : code));
    }
    for (auto& s : sides)
      if (!loop.RunUntil([&] { return welcomed(s); }, 30000) || s.client->received().empty()) return Fail("no welcome");
    for (auto& s : sides) {
      Side* side = &s;
      s.client->keep = false;
      s.client->received().clear();
      s.client->on_message = [side](const RelayMessage& m) {
        if (m.kind != relay::RelayKind::kData || m.payload.size() < 9) return;
        ++side->received;
        int64_t t = 0;
        std::memcpy(&t, &m.payload[1], 8);
        if (m.payload[0] == kProbe) {
          auto e = Payload(kEcho, t, m.payload.size());
          side->client->SendRaw(relay::Send(relay::kHostId, e.data(), e.size()));
        } else if (m.payload[0] == kEcho) {
          side->rtts.push_back(NowUs() - t);
        }
      };
    }
    ++ready;
    while (!go) loop.Service(1000);
    // Each side's messages spread evenly over the period, the sides out of phase.
    const int64_t period = 1000000 / rate;
    int64_t start = NowUs();
    for (size_t i = 0; i < sides.size(); ++i) sides[i].next_us = start + period * static_cast<int64_t>(i) / static_cast<int64_t>(sides.size());
    while (!stop) {
      const int64_t now = NowUs();
      for (auto& s : sides) {
        if (now < s.next_us || s.client->state() != Client::State::kOpen) continue;
        s.next_us += period;
        const bool probe = s.host && s.sent % kProbeEvery == 0;  // the player echoes it
        auto p = Payload(probe ? kProbe : kPlain, NowUs(), kSizes[s.sent % 8]);
        s.client->SendRaw(relay::Send(s.host ? relay::kPlayerId : relay::kHostId, p.data(), p.size()));
        ++s.sent;
        ++messages;
      }
      loop.Service(1000);
    }
    for (auto& s : sides) {
      if (s.client->state() != Client::State::kOpen) failed = true;
      rtts->Add(s.rtts);
    }
  }
  void Fail(const char* what) {
    std::fprintf(stderr, "relay_load: %s\n", what);
    failed = true;
    ++ready;
  }
};

// The direct floor's peer: an echoing WebSocket server on the same library, which answers
// a hello with a welcome and each send with the same payload, as the player would.
struct Echo {
  struct Session {
    std::deque<std::vector<uint8_t>> queue;
  };
  static int Callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
    auto** s = static_cast<Session**>(user);
    switch (reason) {
      case LWS_CALLBACK_ESTABLISHED: *s = new Session; return 0;
      case LWS_CALLBACK_CLOSED: delete *s; *s = nullptr; return 0;
      case LWS_CALLBACK_RECEIVE: {
        relay::PeerMessage m;
        std::string error;
        if (!*s || !relay::ReadPeerMessage(static_cast<uint8_t*>(in), len, &m, &error)) return -1;
        std::vector<uint8_t> out = m.kind == relay::Kind::kHello ? relay::Welcome(relay::Role::kHost, 0, 0, "ECHX")
                                                                 : relay::Data(1, m.payload, m.payload_size);
        if (m.kind == relay::Kind::kSend && m.payload_size >= 9 && m.payload[0] == kProbe) out[2] = kEcho;
        std::vector<uint8_t> b(LWS_PRE + out.size());
        std::memcpy(b.data() + LWS_PRE, out.data(), out.size());
        (*s)->queue.push_back(std::move(b));
        lws_callback_on_writable(wsi);
        return 0;
      }
      case LWS_CALLBACK_SERVER_WRITEABLE: {
        if (!*s || (*s)->queue.empty()) return 0;
        auto& b = (*s)->queue.front();
        if (lws_write(wsi, b.data() + LWS_PRE, b.size() - LWS_PRE, LWS_WRITE_BINARY) < 0) return -1;
        (*s)->queue.pop_front();
        if (!(*s)->queue.empty()) lws_callback_on_writable(wsi);
        return 0;
      }
      default: return 0;
    }
  }
  lws_context* context = nullptr;
  std::thread thread;
  std::atomic<bool> stop{false};
  int Start() {
    static const lws_protocols protocols[] = {{"vumo-relay", Callback, sizeof(Session*), relay::kMaxMessage, 0, nullptr, 0},
                                              {nullptr, nullptr, 0, 0, 0, nullptr, 0}};
    lws_context_creation_info info;
    std::memset(&info, 0, sizeof info);
    info.port = 0;
    info.iface = "127.0.0.1";
    info.protocols = protocols;
    info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
    context = lws_create_context(&info);
    if (!context) return 0;
    const int port = lws_get_vhost_listen_port(lws_get_vhost_by_name(context, "default"));
    thread = std::thread([this] {
      while (!stop) lws_service(context, 0);
    });
    return port;
  }
  ~Echo() {
    if (!context) return;
    stop = true;
    lws_cancel_service(context);
    thread.join();
    lws_context_destroy(context);
  }
};

int Usage() {
  std::fprintf(stderr,
               "usage: relay_load idle SECONDS | relay ROOMS RATE SECONDS [THREADS] [RELAYS] |\n"
               "       direct ROOMS RATE SECONDS [THREADS] [SERVERS]\n");
  return 2;
}

// The echoing server in a process of its own (forked before any thread), so its CPU and
// memory are counted as a relay's are; its port comes back through a pipe.
pid_t StartEcho(int* port) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    static std::atomic<bool> stop{false};
    signal(SIGTERM, [](int) { stop = true; });
    Echo echo;
    int p = echo.Start();
    if (write(fds[1], &p, sizeof p) != sizeof p) _exit(1);
    close(fds[1]);
    while (!stop) pause();
    _exit(0);
  }
  close(fds[1]);
  if (read(fds[0], port, sizeof *port) != sizeof *port) *port = 0;
  close(fds[0]);
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  lws_set_log_level(LLL_ERR, nullptr);
  // Two descriptors a room, and the soft limit is often 1024.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  if (argc < 3) return Usage();
  const std::string mode = argv[1];
  int rooms = 0, rate = 0, threads = 1, relays = 1;
  double seconds = 0;
  if (mode == "idle") {
    seconds = std::atof(argv[2]);
  } else if ((mode == "relay" || mode == "direct") && argc >= 5) {
    rooms = std::atoi(argv[2]);
    rate = std::atoi(argv[3]);
    seconds = std::atof(argv[4]);
    threads = argc >= 6 ? std::atoi(argv[5]) : std::min(4, std::max(1, rooms / 50));
    relays = argc >= 7 ? std::atoi(argv[6]) : 1;
  } else {
    return Usage();
  }
  if (seconds <= 0 || (mode != "idle" && (rooms <= 0 || rate <= 0 || threads <= 0 || relays <= 0 || relays > 64)))
    return Usage();

  // The servers: the relays of the service, or the echo.
  std::vector<std::unique_ptr<relay::RelayProcess>> service;
  std::vector<pid_t> pids;
  std::vector<int> ports;
  std::vector<pid_t> echoes;
  if (mode == "direct") {
    for (int k = 0; k < relays; ++k) {
      int port = 0;
      const pid_t echo = StartEcho(&port);
      if (echo <= 0 || port <= 0) return 1;
      echoes.push_back(echo);
      pids.push_back(echo);
      ports.push_back(port);
    }
  } else {
    const std::string max_rooms = std::to_string(std::max(1000, rooms));
    for (int k = 0; k < relays; ++k) {
      service.push_back(std::make_unique<relay::RelayProcess>());
      const std::vector<std::string> options{"--max-rooms", max_rooms, "--code-letters", rooms * relays > 10000 ? "6" : "5",
                                             "--shard", std::to_string(k) + "/" + std::to_string(relays)};
      if (!service.back()->Start(VUMO_RELAY, options)) {
        std::fprintf(stderr, "relay_load: the relay did not start\n%s", service.back()->log().c_str());
        return 1;
      }
      pids.push_back(service.back()->pid());
      ports.push_back(service.back()->port());
    }
  }
  auto sum = [&](const std::function<int64_t(pid_t)>& f) {
    int64_t total = 0;
    for (pid_t p : pids) total += f(p);
    return total;
  };
  const int64_t rss_before = sum([](pid_t p) { return StatusKb(p, "VmRSS"); });

  Rtts rtts;
  std::vector<std::unique_ptr<Shard>> shards;
  std::vector<std::thread> running;
  int first = 0;
  for (int t = 0; t < (mode == "idle" ? 0 : threads); ++t) {
    auto s = std::make_unique<Shard>();
    s->rooms = rooms / threads + (t < rooms % threads);
    s->first_room = first;
    first += s->rooms;
    s->rate = rate;
    s->ports = ports;
    s->direct = mode == "direct";
    s->rtts = &rtts;
    shards.push_back(std::move(s));
  }
  for (auto& s : shards) running.emplace_back([&s] { s->Run(); });
  for (auto& s : shards)
    while (s->ready == 0) usleep(1000);
  bool failed = false;
  for (auto& s : shards) failed |= s->failed;

  const int64_t cpu0 = sum(CpuNs), t0 = NowUs();
  for (auto& s : shards) s->go = true;
  while (NowUs() - t0 < static_cast<int64_t>(seconds * 1e6)) usleep(20000);
  const int64_t cpu1 = sum(CpuNs), t1 = NowUs();
  const int64_t rss = sum([](pid_t p) { return StatusKb(p, "VmRSS"); });
  const int64_t hwm = sum([](pid_t p) { return StatusKb(p, "VmHWM"); });
  for (auto& s : shards) s->stop = true;
  for (auto& t : running) t.join();
  int64_t messages = 0;
  for (auto& s : shards) failed |= s->failed, messages += s->messages;

  const double core_percent = 100.0 * static_cast<double>(cpu1 - cpu0) / static_cast<double>((t1 - t0) * 1000);
  std::printf("%s rooms=%d rate=%d relays=%zu seconds=%.1f messages_sent=%" PRId64 " cpu_core_percent=%.3f"
              " rss_before_kb=%" PRId64 " rss_kb=%" PRId64 " hwm_kb=%" PRId64 " rtt_p50_us=%" PRId64
              " rtt_p99_us=%" PRId64 " rtts=%zu%s\n",
              mode.c_str(), mode == "idle" ? 0 : rooms, rate, pids.size(), static_cast<double>(t1 - t0) / 1e6,
              messages, core_percent, rss_before, rss, hwm, rtts.At(0.5), rtts.At(0.99), rtts.us.size(),
              failed ? " FAILED" : "");
  for (auto& r : service) r->Stop();
  for (pid_t echo : echoes) {
    kill(echo, SIGTERM);
    waitpid(echo, nullptr, 0);
  }
  return failed ? 1 : 0;
}
