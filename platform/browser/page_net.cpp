// The page's way to the relay: the browser's WebSocket (vumo_page.js, Module.vumo.relay*),
// binary messages only. What comes is kept by the page until the program takes it, each
// message at most relay::kMaxMessage bytes (the page closes the connection at a larger one,
// a text message or a flood, and says which); the program waits for the relay in an
// Asyncify sleep that a message, or the connection's opening or end, cuts short. Browsers
// send no WebSocket pings: the round trip is RelayLink's, timed by the relay's echo.
// Depends on: page_net.h, platform/net/relay_carrier.h, platform/net/relay_wire.h,
// vumo_page.js, Emscripten. Owns: g_ending (the program's exit handlers run: no sleeping).
#include "platform/browser/page_net.h"

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/net/relay_carrier.h"
#include "platform/net/relay_wire.h"

// The page's side: states 0 connecting, 1 open, 2 gone; why it went (kPageWhy*).
EM_JS(int, PageRelayOpen, (const char* path, int max_message), {
  return Module.vumo.relayOpen(UTF8ToString(path), max_message) ? 1 : 0;
});
EM_JS(int, PageRelayState, (), { return Module.vumo.relayState(); });
EM_JS(int, PageRelayWhy, (), { return Module.vumo.relayWhy(); });
EM_JS(void, PageRelaySend, (const uint8_t* bytes, int size), { Module.vumo.relaySend(HEAPU8.slice(bytes, bytes + size)); });
EM_JS(int, PageRelayNextSize, (), { return Module.vumo.relayNextSize(); });
EM_JS(void, PageRelayNext, (uint8_t* into), { Module.vumo.relayNext(into); });
EM_JS(double, PageRelayNextWaited, (), { return Module.vumo.relayNextWaited(); });
EM_JS(double, PageRelayQueued, (), { return Module.vumo.relayQueued(); });
EM_JS(void, PageRelayClose, (int drop), { Module.vumo.relayClose(!!drop); });
EM_JS(void, PageNetEnded, (const char* why), { Module.vumo.netEnded(UTF8ToString(why)); });
// Gives control back to the page for ms at most; the relay's news ends it early.
EM_JS(void, PageRelayWait, (double ms), {
  return Asyncify.handleSleep(wakeUp => Module.vumo.sleep(ms, () => {
    try {
      wakeUp();
    } catch (e) {
      handleException(e);
    }
  }));
});

namespace pc {

namespace {
bool g_ending = false;  // the program's exit handlers run: an Asyncify sleep cannot unwind through them
void NoteTheEnd() { g_ending = true; }
}  // namespace

namespace net {

namespace {

// As vumo_page.js says why the connection went.
constexpr int kPageWhyUnreachable = 1, kPageWhyWentAway = 2, kPageWhyText = 3, kPageWhyOversized = 4,
              kPageWhyFlood = 5, kPageWhyClosedHere = 6;
constexpr double kBytesQueuedAtMost = 16 << 20;  // the browser's send buffer past this: the relay takes nothing

class PageCarrier final : public RelayCarrier {
 public:
  explicit PageCarrier(std::string where) : where_(std::move(where)) {}
  ~PageCarrier() override { PageRelayClose(1); }

  void Send(const std::vector<uint8_t>& message) override {
    if (!gone()) PageRelaySend(message.data(), static_cast<int>(message.size()));
  }
  bool Receive(std::vector<uint8_t>* message, int64_t* waited_us) override {
    const int n = PageRelayNextSize();
    if (n < 0) return false;
    if (static_cast<size_t>(n) > relay::kMaxMessage) {  // the page keeps none this large: never taken
      PageRelayClose(1);
      return false;
    }
    message->resize(static_cast<size_t>(n));
    const double waited_ms = PageRelayNextWaited();  // the page kept it while the program slept
    *waited_us = waited_ms > 0 && waited_ms < 3.6e6 ? static_cast<int64_t>(waited_ms * 1000) : 0;
    PageRelayNext(message->data());
    return true;
  }
  void Wait(int wait_ms) override {
    // The page's news comes only while the program sleeps: nothing to wait for, nothing new.
    if (wait_ms <= 0 || g_ending || PageRelayNextSize() >= 0 || PageRelayState() != state_) {
      state_ = PageRelayState();
      return;
    }
    PageRelayWait(wait_ms);
    state_ = PageRelayState();
  }
  bool open() const override { return PageRelayState() == 1; }
  // Ending, nothing more can come: the connection closes as the page's next task.
  bool gone() const override { return g_ending || (PageRelayState() == 2 && PageRelayNextSize() < 0); }
  std::string why() const override {
    if (g_ending) return "";
    switch (PageRelayWhy()) {
      case kPageWhyUnreachable: return "cannot reach the relay at " + where_;
      case kPageWhyWentAway: return "the relay went away";
      case kPageWhyText: return "the relay sent a bad message (text)";
      case kPageWhyOversized: return "the relay sent a bad message (over " + std::to_string(relay::kMaxMessage) + " bytes)";
      case kPageWhyFlood: return "the relay sent more than this side keeps unread";
      case kPageWhyClosedHere: return "";
      default: return "the relay went away";
    }
  }
  size_t queued() const override {
    const double bytes = PageRelayQueued();
    return bytes > kBytesQueuedAtMost ? SIZE_MAX : 0;  // the browser sends the rest as it can
  }
  void Close() override { PageRelayClose(0); }
  void Drop() override { PageRelayClose(1); }

 private:
  std::string where_;
  int state_ = 0;  // as last seen
};

}  // namespace

std::unique_ptr<RelayCarrier> ConnectRelayCarrier(const std::string& address, uint16_t port, const std::string& path,
                                                  std::string* error) {
  const std::string where = address + ":" + std::to_string(port);
  if (!PageRelayOpen(path.c_str(), static_cast<int>(relay::kMaxMessage))) {
    *error = "cannot reach the relay at " + where;
    return nullptr;
  }
  return std::make_unique<PageCarrier>(where);
}

}  // namespace net

void PageNetBackToMenus(const std::string& why) {
  std::fprintf(stderr, "vumo: back to the menus of a game on this computer\n");
  std::fflush(nullptr);
  PageNetEnded(why.c_str());
}

void PageNetWatchTheEnd() { std::atexit(&NoteTheEnd); }

}  // namespace pc
