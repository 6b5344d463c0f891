// vumo-relay: lets two players (and spectators) of a net game meet by a room code and
// forwards their messages over WebSocket, the one protocol a web page can speak. This file
// is the program: its options, its libwebsockets event loop, the connections' queues; the
// rooms' rules are relay/rooms.cpp.
// Depends on: libwebsockets, relay/rooms.h, platform/net/relay_wire.h.
// Owns: g_server, g_context, g_tick (the one server and its loop, for the timer), g_stop (a
// signal came).
#include <libwebsockets.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <string>
#include <vector>

#include "relay/rooms.h"
#include "platform/net/relay_wire.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

constexpr int kLingerSeconds = 2;  // a closed connection's peer has this long to close its side

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool Random(uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = getrandom(bytes, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// One connection's side of the loop: what is queued for it, what it has sent so far of a
// message that comes in pieces.
struct Connection {
  uint64_t id = 0;
  lws* wsi = nullptr;
  std::deque<std::vector<uint8_t>> queue;  // each with LWS_PRE bytes of room before it
  size_t unsent = 0;
  // Closing: the closed message queued last; once it is on the socket, the WebSocket close
  // after it and this side's writing ended (the peer reads what is on its way, then the
  // end), and what the peer still sends is read and dropped until it closes too, or the
  // linger ends: closed with its data unread, the connection would end in a reset, which
  // may lose the reason on its way.
  enum class Close { kOpen, kClosing, kLingering } close = Close::kOpen;
  std::vector<uint8_t> rx;
  bool rx_over = false;
};

class Server : public relay::Outbox {
 public:
  explicit Server(const relay::Config& config) : rooms_(config, this, Random) {}

  void Send(uint64_t conn, std::vector<uint8_t> message) override {
    auto it = conns_.find(conn);
    if (it == conns_.end() || it->second.close == Connection::Close::kLingering) return;  // its end went
    std::vector<uint8_t> b(LWS_PRE + message.size());
    std::memcpy(b.data() + LWS_PRE, message.data(), message.size());
    it->second.unsent += message.size();
    it->second.queue.push_back(std::move(b));
    lws_callback_on_writable(it->second.wsi);
  }
  size_t Unsent(uint64_t conn) const override {
    auto it = conns_.find(conn);
    return it == conns_.end() ? 0 : it->second.unsent;
  }
  void Close(uint64_t conn) override {
    auto it = conns_.find(conn);
    if (it == conns_.end()) return;
    if (it->second.close == Connection::Close::kOpen) it->second.close = Connection::Close::kClosing;
    // A peer that does not read its last words is let go after a second or two.
    lws_set_timeout(it->second.wsi, PENDING_TIMEOUT_USER_OK, 2);
    lws_callback_on_writable(it->second.wsi);
  }
  void Log(const std::string& line) override { std::fprintf(stderr, "vumo-relay: %s\n", line.c_str()); }

  int Callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
    // The session's own: its connection, which stays where it is until the session closes.
    Connection** session = static_cast<Connection**>(user);
    switch (reason) {
      case LWS_CALLBACK_ESTABLISHED: {
        const uint64_t id = ++last_id_;
        Connection& c = conns_[id];
        c.id = id;
        c.wsi = wsi;
        *session = &c;
        rooms_.Connect(id, NowMs());
        if (conns_.size() > max_connections_)
          rooms_.Refuse(id, relay::Why::kRelayFull, "the relay has all the connections it takes", NowMs());
        return 0;
      }
      case LWS_CALLBACK_RECEIVE: {
        if (!*session) return -1;
        Connection& c = **session;
        const uint64_t* id = &c.id;
        if (c.close != Connection::Close::kOpen) return 0;  // read and dropped
        if (!lws_frame_is_binary(wsi)) {
          rooms_.Refuse(*id, relay::Why::kMalformed, "a text message (the relay's are binary)", NowMs());
          return 0;
        }
        if (lws_is_first_fragment(wsi)) {
          c.rx.clear();
          c.rx_over = false;
        }
        if (!c.rx_over) {
          // What has come and what the frame says is still to come.
          if (c.rx.size() + len + lws_remaining_packet_payload(wsi) > relay::kMaxMessage) {
            c.rx_over = true;  // refused unread
            c.rx.clear();
          } else {
            c.rx.insert(c.rx.end(), static_cast<uint8_t*>(in), static_cast<uint8_t*>(in) + len);
          }
        }
        const bool whole = lws_is_final_fragment(wsi) && lws_remaining_packet_payload(wsi) == 0;
        if (c.rx_over) {
          rooms_.Receive(*id, nullptr, relay::kMaxMessage + 1, NowMs());
        } else if (whole) {
          rooms_.Receive(*id, c.rx.data(), c.rx.size(), NowMs());
          c.rx.clear();
        }
        return 0;
      }
      case LWS_CALLBACK_SERVER_WRITEABLE: {
        if (!*session) return -1;
        Connection& c = **session;
        if (!c.queue.empty()) {
          std::vector<uint8_t>& b = c.queue.front();
          const size_t n = b.size() - LWS_PRE;
          if (lws_write(wsi, b.data() + LWS_PRE, n, LWS_WRITE_BINARY) < static_cast<int>(n)) return -1;
          c.unsent -= n;
          c.queue.pop_front();
        }
        if (c.close == Connection::Close::kOpen || !c.queue.empty() || lws_partial_buffered(wsi)) {
          if (c.close != Connection::Close::kOpen || !c.queue.empty()) lws_callback_on_writable(wsi);
          return 0;
        }
        if (c.close == Connection::Close::kClosing) {
          // Everything queued has gone to the socket: the WebSocket close (normal), then
          // the end of this side's writing; the kernel sends both after the closed message.
          const uint8_t normal[] = {0x88, 2, LWS_CLOSE_STATUS_NORMAL >> 8, LWS_CLOSE_STATUS_NORMAL & 0xFF};
          const int fd = lws_get_socket_fd(wsi);
          if (send(fd, normal, sizeof normal, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof normal) ||
              shutdown(fd, SHUT_WR) != 0)
            return -1;
          c.close = Connection::Close::kLingering;
          lws_set_timeout(wsi, PENDING_TIMEOUT_USER_OK, kLingerSeconds);
        }
        return 0;
      }
      case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE:
        // The peer's answer to this side's close (or its own): closed at once, nothing echoed.
        return *session && (*session)->close == Connection::Close::kLingering ? -1 : 0;
      case LWS_CALLBACK_CLOSED: {
        if (!*session) return 0;
        const uint64_t id = (*session)->id;
        *session = nullptr;
        conns_.erase(id);
        rooms_.Gone(id, NowMs());
        return 0;
      }
      default:
        return 0;
    }
  }

  void Tick() { rooms_.Tick(NowMs()); }
  void Shutdown() { rooms_.Shutdown(NowMs()); }
  // Stopping: every connection told and its last words taken by its peer (the peer may
  // still be sending: the program's end resets it, nothing of ours lost).
  bool Drained() const {
    for (const auto& [id, c] : conns_) {
      int unacked = 0;
      if (c.close != Connection::Close::kLingering || ioctl(lws_get_socket_fd(c.wsi), SIOCOUTQ, &unacked) != 0 ||
          unacked > 0)
        return false;
    }
    return true;
  }
  void set_max_connections(size_t n) { max_connections_ = n; }

 private:
  relay::Rooms rooms_;
  std::unordered_map<uint64_t, Connection> conns_;
  uint64_t last_id_ = 0;
  size_t max_connections_ = 0;
};

Server* g_server = nullptr;

int Callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
  if (!g_server || !user) return 0;  // not one of the relay's sessions
  return g_server->Callback(wsi, reason, user, in, len);
}

lws_sorted_usec_list_t g_tick;  // the time-outs' check
int64_t g_tick_us = 100000;
lws_context* g_context = nullptr;

void OnTick(lws_sorted_usec_list_t* sul) {
  if (g_server) g_server->Tick();
  lws_sul_schedule(g_context, 0, sul, OnTick, g_tick_us);
}

void OnSignal(int) { g_stop = 1; }

const char kUsage[] =
    "usage: vumo-relay [options]\n"
    "Lets two players of a VUMO! net game (and spectators) meet by a room code and\n"
    "forwards their messages over WebSocket (relay protocol 1).\n"
    "  --listen ADDRESS       the address to listen on (default 127.0.0.1; 0.0.0.0 or ::\n"
    "                         for every address)\n"
    "  --port PORT            the TCP port (default 7452; 0 picks a free one)\n"
    "  --max-rooms N          rooms open at once (default 1000)\n"
    "  --spectators N         spectators in one room at once (default 4)\n"
    "  --rate N               messages a second one peer may send (default 500)\n"
    "  --byte-rate N          bytes a second one peer may send (default 524288)\n"
    "  --idle-timeout SECONDS a player who sends nothing for this long closes the room\n"
    "                         (default 10)\n"
    "  --wait-timeout SECONDS a room nobody joins is closed after this long (default 1800)\n"
    "  --hello-timeout SECONDS a connection that says nothing is closed (default 5)\n"
    "  --code-letters N       letters in a room code, 4 to 8 (default 4)\n"
    "  --shard K/N            this relay is relay K of N of one service (default 0/1)\n"
    "  --verbose              libwebsockets' own warnings too\n"
    "  --help, --version\n"
    "It writes one line to stderr for each room opened and closed.\n";

bool ParseUint(const char* s, uint64_t lo, uint64_t hi, uint32_t* out) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(s, &end, 10);
  if (errno || end == s || *end || s[0] == '-' || v < lo || v > hi) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

bool ParseSeconds(const char* s, uint32_t* ms) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(s, &end);
  if (errno || end == s || *end || !(v >= 0.01) || v > 86400.0 * 7) return false;
  *ms = static_cast<uint32_t>(v * 1000.0 + 0.5);
  return true;
}

int Bad(const char* what, const char* value) {
  std::fprintf(stderr, "vumo-relay: %s: %s\n%s", what, value ? value : "", kUsage);
  return 2;
}

}  // namespace

// The leak checker of a sanitizer's build asks this: libwebsockets 4.1 loses 72 bytes of a
// vhost that could not bind, even through lws_context_destroy. Its leaks are not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libwebsockets.so"; }

int main(int argc, char** argv) {
  relay::Config config;
  std::string listen = "127.0.0.1";
  uint32_t port = relay::kDefaultPort;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("vumo-relay, relay protocol %u\n", relay::kVersion);
      return 0;
    }
    if (a == "--verbose") {
      verbose = true;
      continue;
    }
    if (i + 1 >= argc) return Bad("an option without its value", a.c_str());
    const char* v = argv[++i];
    bool ok = true;
    if (a == "--listen") listen = v, ok = !listen.empty();
    else if (a == "--port") ok = ParseUint(v, 0, 65535, &port);
    else if (a == "--max-rooms") ok = ParseUint(v, 1, 1000000, &config.max_rooms);
    else if (a == "--spectators") ok = ParseUint(v, 0, 253, &config.spectators);
    else if (a == "--rate") ok = ParseUint(v, 1, 100000, &config.messages_per_second);
    else if (a == "--byte-rate") ok = ParseUint(v, relay::kMaxMessage, 1u << 30, &config.bytes_per_second);
    else if (a == "--idle-timeout") ok = ParseSeconds(v, &config.idle_ms);
    else if (a == "--wait-timeout") ok = ParseSeconds(v, &config.wait_ms);
    else if (a == "--hello-timeout") ok = ParseSeconds(v, &config.hello_ms);
    else if (a == "--code-letters") ok = ParseUint(v, relay::kMinCodeLetters, relay::kMaxCodeLetters, &config.code_letters);
    else if (a == "--shard") {
      unsigned k = 0, n = 0;
      char extra = 0;
      ok = std::sscanf(v, "%u/%u%c", &k, &n, &extra) == 2 && n >= 1 && n <= 1000 && k < n;
      config.shard = k, config.shards = n;
    } else return Bad("an unknown option", a.c_str());
    if (!ok) return Bad(("a bad value for " + a).c_str(), v);
  }
  if (config.max_rooms > relay::Rooms::CodesOf(config) / 4)
    return Bad("more rooms than a quarter of the relay's codes (take more --code-letters)", nullptr);

  lws_set_log_level(verbose ? LLL_ERR | LLL_WARN : 0, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  Server server(config);
  g_server = &server;
  // Two players and the spectators of every room, and some not yet in one.
  const size_t max_connections = static_cast<size_t>(config.max_rooms) * (2 + config.spectators) + 64;
  server.set_max_connections(max_connections);
  // A descriptor for each, and some for the loop: the soft limit is often 1024.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < max_connections + 128) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, max_connections + 128);
    setrlimit(RLIMIT_NOFILE, &files);
  }

  static const lws_protocols protocols[] = {
      {"vumo-relay", Callback, sizeof(Connection*), relay::kMaxMessage, 0, nullptr, relay::kMaxMessage + LWS_PRE},
      {nullptr, nullptr, 0, 0, 0, nullptr, 0}};
  lws_context_creation_info info;
  std::memset(&info, 0, sizeof info);
  info.port = static_cast<int>(port);
  info.iface = listen.c_str();
  info.protocols = protocols;
  info.options = LWS_SERVER_OPTION_DISABLE_IPV6 * (listen.find(':') == std::string::npos);
  info.fd_limit_per_thread = static_cast<unsigned>(max_connections + 64);
  info.timeout_secs = 10;  // a handshake that takes longer is dropped
  lws_context* context = lws_create_context(&info);
  if (!context) {
    std::fprintf(stderr, "vumo-relay: cannot listen on %s port %u\n", listen.c_str(), port);
    return 1;
  }
  // libwebsockets makes its context even when it could not bind: no port, no relay.
  lws_vhost* vhost = lws_get_vhost_by_name(context, "default");
  const int bound = vhost ? lws_get_vhost_listen_port(vhost) : 0;
  if (bound <= 0) {
    std::fprintf(stderr, "vumo-relay: cannot listen on %s port %u\n", listen.c_str(), port);
    g_server = nullptr;
    lws_context_destroy(context);
    return 1;
  }
  std::fprintf(stderr, "vumo-relay: listening on %s port %d (relay protocol %u)\n", listen.c_str(), bound,
               relay::kVersion);

  // The time-outs are checked a few times within the shortest of them.
  const uint32_t shortest = std::min({config.idle_ms, config.wait_ms, config.hello_ms});
  g_tick_us = std::max<int64_t>(5, std::min<int64_t>(250, shortest / 10)) * LWS_US_PER_MS;
  std::memset(&g_tick, 0, sizeof g_tick);
  g_context = context;
  lws_sul_schedule(context, 0, &g_tick, OnTick, g_tick_us);

  while (!g_stop && lws_service(context, 0) >= 0) {
  }
  // Tell everyone, and give what is queued a moment to go (looked at every 5 ms).
  server.Shutdown();
  g_tick_us = 5 * LWS_US_PER_MS;
  lws_sul_schedule(context, 0, &g_tick, OnTick, g_tick_us);
  const int64_t until = NowMs() + 1000;
  while (!server.Drained() && NowMs() < until && lws_service(context, 0) >= 0) {
  }
  g_server = nullptr;
  lws_context_destroy(context);
  return 0;
}
