// The program's way to the relay: libwebsockets' client, one context and one connection,
// serviced only from the carrier's calls (no thread of its own).
// Depends on: relay_carrier.h, relay_wire.h (the largest message), libwebsockets, POSIX poll.
// Owns: no globals.
#include <libwebsockets.h>
#include <poll.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <thread>

#include "platform/net/relay_carrier.h"
#include "platform/net/relay_wire.h"

namespace pc::net {

namespace {

constexpr size_t kMaxReceived = 16384;     // messages come and not yet taken: past this the relay floods

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class LwsCarrier final : public RelayCarrier {
 public:
  ~LwsCarrier() override {
    if (wsi_) lws_set_opaque_user_data(wsi_, nullptr);
    if (context_) lws_context_destroy(context_);
  }

  bool Connect(const std::string& address, uint16_t port, const std::string& path, std::string* error);
  int Callback(lws* wsi, int reason, void* in, size_t len);

  void Send(const std::vector<uint8_t>& message) override {
    if (gone_ || closing_) return;
    std::vector<uint8_t> b(LWS_PRE + message.size());
    std::memcpy(b.data() + LWS_PRE, message.data(), message.size());
    out_.push_back(std::move(b));
    if (open_ && wsi_) lws_callback_on_writable(wsi_);
  }
  bool Receive(std::vector<uint8_t>* message, int64_t* waited_us) override {
    if (in_.empty()) return false;
    *message = std::move(in_.front());
    *waited_us = NowUs() - in_at_.front();
    in_.pop_front();
    in_at_.pop_front();
    return true;
  }
  void Wait(int wait_ms) override;
  bool open() const override { return open_; }
  bool gone() const override { return gone_; }
  std::string why() const override { return why_; }
  size_t queued() const override { return out_.size(); }
  void Close() override {
    if (gone_ || closing_) return;
    closing_ = true;
    if (wsi_) lws_callback_on_writable(wsi_);
  }
  void Drop() override {
    out_.clear();
    dropping_ = true;
    Gone("");
    if (wsi_) lws_callback_on_writable(wsi_);  // which closes it
  }

 private:
  void Gone(std::string why) {
    if (gone_) return;
    gone_ = true;
    open_ = false;
    why_ = std::move(why);
  }

  lws_context* context_ = nullptr;
  lws* wsi_ = nullptr;
  std::string where_;       // address:port, for the words
  bool open_ = false;       // the WebSocket is up
  bool gone_ = false;
  bool closing_ = false;    // a goodbye once the queue is empty
  bool dropping_ = false;   // ended from this side: the connection closes at its next chance
  std::string why_;
  std::vector<uint8_t> rx_;              // a message arriving in fragments
  std::deque<std::vector<uint8_t>> out_;  // LWS_PRE before each
  std::deque<std::vector<uint8_t>> in_;
  std::deque<int64_t> in_at_;             // when each came
};

int CarrierCallback(lws* wsi, lws_callback_reasons reason, void*, void* in, size_t len) {
  auto* carrier = static_cast<LwsCarrier*>(lws_get_opaque_user_data(wsi));
  return carrier ? carrier->Callback(wsi, reason, in, len) : 0;
}

const lws_protocols kProtocols[] = {
    {"vumo-relay", CarrierCallback, 0, relay::kMaxMessage, 0, nullptr, relay::kMaxMessage + LWS_PRE},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0}};

bool LwsCarrier::Connect(const std::string& address, uint16_t port, const std::string& path, std::string* error) {
  where_ = address + ":" + std::to_string(port);
  lws_set_log_level(0, nullptr);  // the link names what goes wrong itself
  lws_context_creation_info info;
  std::memset(&info, 0, sizeof info);
  info.port = CONTEXT_PORT_NO_LISTEN;
  info.protocols = kProtocols;
  info.fd_limit_per_thread = 16;
  context_ = lws_create_context(&info);
  if (!context_) {
    *error = "the relay's network library could not start";
    return false;
  }
  lws_client_connect_info i;
  std::memset(&i, 0, sizeof i);
  i.context = context_;
  i.address = address.c_str();
  i.port = port;
  i.path = path.c_str();
  i.host = address.c_str();
  i.origin = address.c_str();
  i.protocol = kProtocols[0].name;
  i.opaque_user_data = this;
  i.pwsi = &wsi_;
  if (!lws_client_connect_via_info(&i)) {
    *error = "cannot reach the relay at " + where_;
    return false;
  }
  return true;
}

void LwsCarrier::Wait(int wait_ms) {
  if (!context_) return;
  // The wait is on the socket itself; libwebsockets then only serves what is there (its
  // own wait would run past a timer that came due while it looked).
  const int fd = wsi_ ? lws_get_socket_fd(wsi_) : -1;
  if (wait_ms > 0) {
    if (fd >= 0) {
      pollfd p{fd, static_cast<short>(POLLIN | (out_.empty() ? 0 : POLLOUT)), 0};
      poll(&p, 1, wait_ms);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // connecting: no socket yet
    }
  }
  lws_service(context_, -1);
}

int LwsCarrier::Callback(lws* wsi, int reason, void* in, size_t len) {
  switch (reason) {
    case LWS_CALLBACK_CLIENT_ESTABLISHED:
      open_ = true;
      lws_callback_on_writable(wsi);
      return 0;
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
      wsi_ = nullptr;
      Gone("cannot reach the relay at " + where_);
      return 0;
    case LWS_CALLBACK_CLIENT_RECEIVE: {
      if (gone_) return -1;
      if (!lws_frame_is_binary(wsi)) {
        Gone("the relay sent a bad message (text)");
        return -1;
      }
      if (lws_is_first_fragment(wsi)) rx_.clear();
      if (rx_.size() + len > relay::kMaxMessage) {
        Gone("the relay sent a bad message (over " + std::to_string(relay::kMaxMessage) + " bytes)");
        return -1;
      }
      rx_.insert(rx_.end(), static_cast<uint8_t*>(in), static_cast<uint8_t*>(in) + len);
      if (!lws_is_final_fragment(wsi) || lws_remaining_packet_payload(wsi) != 0) return 0;
      if (in_.size() >= kMaxReceived) {
        Gone("the relay sent more than this side keeps unread");
        return -1;
      }
      in_.push_back(std::move(rx_));
      in_at_.push_back(NowUs());
      rx_.clear();
      return 0;
    }
    case LWS_CALLBACK_CLIENT_WRITEABLE: {
      if (dropping_ || (gone_ && !closing_)) return -1;
      // As many as the socket takes now: one a wake would leave a fast game's queue behind.
      for (int i = 0; i < 256 && !out_.empty(); ++i) {
        std::vector<uint8_t>& b = out_.front();
        const size_t n = b.size() - LWS_PRE;
        if (lws_write(wsi, b.data() + LWS_PRE, n, LWS_WRITE_BINARY) < static_cast<int>(n)) return -1;
        out_.pop_front();
        if (lws_send_pipe_choked(wsi)) break;
      }
      if (!out_.empty()) {
        lws_callback_on_writable(wsi);
      } else if (closing_) {
        lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
        return -1;
      }
      return 0;
    }
    case LWS_CALLBACK_CLIENT_CLOSED:
    case LWS_CALLBACK_WSI_DESTROY:
      wsi_ = nullptr;
      Gone(closing_ ? "" : "the relay went away");
      return 0;
    default:
      return 0;
  }
}

}  // namespace

std::unique_ptr<RelayCarrier> ConnectRelayCarrier(const std::string& address, uint16_t port, const std::string& path,
                                                  std::string* error) {
  auto carrier = std::make_unique<LwsCarrier>();
  if (!carrier->Connect(address, port, path, error)) return nullptr;
  return carrier;
}

}  // namespace pc::net
