// The relay's client: connections on one libwebsockets context, each with its queue of
// messages to send and its record of what came back.
// Depends on: libwebsockets, relay/client.h. Owns: no globals.
#include "relay/client.h"

#include <libwebsockets.h>

#include <chrono>
#include <cstring>

namespace relay {
namespace {

constexpr size_t kMaxRx = 64 * 1024;  // a relay's message is far smaller

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The opaque pointer is the Client given at connect. ~Client sets it to null, so events that come
// after it are dropped here.
int ClientCallback(lws* wsi, lws_callback_reasons reason, void*, void* in, size_t len) {
  auto* c = static_cast<Client*>(lws_get_opaque_user_data(wsi));
  if (!c) return 0;
  return c->Callback(wsi, reason, in, len);
}

// Session size is 0, as a connection's state lives in its Client. The null entry ends the list.
const lws_protocols kProtocols[] = {
    {"vumo-relay", ClientCallback, 0, kMaxMessage, 0, nullptr, kMaxMessage + LWS_PRE},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0}};

}  // namespace

ClientLoop::ClientLoop() {
  lws_set_log_level(LLL_ERR, nullptr);
  lws_context_creation_info info;
  std::memset(&info, 0, sizeof info);
  info.port = CONTEXT_PORT_NO_LISTEN;
  info.protocols = kProtocols;
  info.fd_limit_per_thread = 4096;
  context_ = lws_create_context(&info);
}

ClientLoop::~ClientLoop() {
  if (context_) lws_context_destroy(context_);
}

void ClientLoop::Service(int64_t wake_us) {
  // A timer wakes the loop, so a deadline is seen without traffic.
  lws_sorted_usec_list_t wake;
  std::memset(&wake, 0, sizeof wake);
  // The callback is empty because waking the loop is all it has to do.
  lws_sul_schedule(context_, 0, &wake, [](lws_sorted_usec_list_t*) {}, wake_us);
  lws_service(context_, 0);
  // The timer lives on this stack frame, so it must leave the context's list before the return,
  // fired or not.
  lws_sul_cancel(&wake);
}

// The condition is tested before the clock, so one that already holds gives true even with a
// time-out of 0.
bool ClientLoop::RunUntil(const std::function<bool()>& done, int64_t timeout_ms) {
  const int64_t until = NowMs() + timeout_ms;
  while (!done()) {
    if (NowMs() > until) return false;
    Service();
  }
  return true;
}

Client::Client(ClientLoop& loop, const std::string& address, int port, const std::string& path) {
  lws_client_connect_info i;
  std::memset(&i, 0, sizeof i);
  i.context = loop.context();
  i.address = address.c_str();
  i.port = port;
  i.path = path.c_str();
  i.host = address.c_str();
  i.origin = address.c_str();
  i.protocol = kProtocols[0].name;
  // Callbacks reach this object by its address, so it must not move while the connection lives.
  i.opaque_user_data = this;
  // The library fills in wsi_ itself, early in the connect.
  i.pwsi = &wsi_;
  if (!lws_client_connect_via_info(&i)) {
    state_ = State::kClosed;
    error_ = "cannot connect";
  }
}

// The connection belongs to the context and outlives this object. It is detached first, so no
// later event reaches freed memory, then the loop is left to close it.
Client::~Client() {
  if (wsi_) {
    lws_set_opaque_user_data(wsi_, nullptr);
    if (state_ != State::kClosed) lws_set_timeout(wsi_, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
  }
}

// lws_write puts the frame header in the LWS_PRE bytes before the payload, so each queued buffer
// keeps that room. Before the connection opens, messages only queue up, and the established event
// asks for the first write.
void Client::SendRaw(std::vector<uint8_t> bytes, bool binary) {
  std::vector<uint8_t> b(LWS_PRE + bytes.size());
  if (!bytes.empty()) std::memcpy(b.data() + LWS_PRE, bytes.data(), bytes.size());
  queue_.emplace_back(std::move(b), binary);
  if (state_ == State::kOpen) lws_callback_on_writable(wsi_);
}

// Messages already queued still go out: the writeable event closes only once the queue is empty.
void Client::Close() {
  closing_ = true;
  if (state_ == State::kOpen) lws_callback_on_writable(wsi_);
}

// Returning -1 makes the library close the connection.
int Client::Callback(lws* wsi, int reason, void* in, size_t len) {
  switch (reason) {
    case LWS_CALLBACK_CLIENT_ESTABLISHED:
      state_ = State::kOpen;
      if (!queue_.empty() || closing_) lws_callback_on_writable(wsi);
      return 0;
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
      error_ = in ? std::string(static_cast<const char*>(in), len) : "connection failed";
      state_ = State::kClosed;
      // The handle is dead from here on, and the null keeps ~Client from touching it.
      wsi_ = nullptr;
      return 0;
    case LWS_CALLBACK_CLIENT_RECEIVE: {
      if (lws_is_first_fragment(wsi)) rx_.clear();
      // Tested before the bytes are added: with 65000 held, 1000 more would make 66000, over
      // 65536, and the connection ends.
      if (rx_.size() + len > kMaxRx) {
        error_ = "a message from the relay over 64 KiB";
        return -1;
      }
      rx_.insert(rx_.end(), static_cast<uint8_t*>(in), static_cast<uint8_t*>(in) + len);
      // A message may come in several pieces. It is whole only at the last fragment with none of
      // its bytes still to come.
      if (!lws_is_final_fragment(wsi) || lws_remaining_packet_payload(wsi) != 0) return 0;
      RelayMessage m;
      std::string error;
      if (!ReadRelayMessage(rx_.data(), rx_.size(), &m, &error)) {
        error_ = error;
        return -1;
      }
      rx_.clear();
      // The handler runs before the move below, which would leave it an emptied message.
      if (on_message) on_message(m);
      if (keep) received_.push_back(std::move(m));
      return 0;
    }
    case LWS_CALLBACK_CLIENT_WRITEABLE: {
      // One message goes out per writeable event, and another event is requested while more wait.
      if (!queue_.empty()) {
        auto& [b, binary] = queue_.front();
        const size_t n = b.size() - LWS_PRE;
        if (lws_write(wsi, b.data() + LWS_PRE, n, binary ? LWS_WRITE_BINARY : LWS_WRITE_TEXT) < static_cast<int>(n)) {
          error_ = "a write to the relay failed";
          return -1;
        }
        queue_.pop_front();
      }
      if (!queue_.empty()) {
        lws_callback_on_writable(wsi);
      } else if (closing_) {
        // The close code has to be set before the -1 that ends the connection.
        lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
        return -1;
      }
      return 0;
    }
    case LWS_CALLBACK_CLIENT_CLOSED:
      state_ = State::kClosed;
      wsi_ = nullptr;
      return 0;
    default:
      return 0;
  }
}

}  // namespace relay
