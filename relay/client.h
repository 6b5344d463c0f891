// A small WebSocket client of the relay on libwebsockets' client API, for the relay's
// tests and its load benchmark: a loop (one libwebsockets context, one thread) and any
// number of connections on it, each keeping what the relay sent, read and checked.
// Depends on: libwebsockets, platform/net/relay_wire.h. Owns: no globals.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/net/relay_wire.h"

struct lws;
struct lws_context;

namespace relay {

class ClientLoop {
 public:
  ClientLoop();
  ~ClientLoop();
  ClientLoop(const ClientLoop&) = delete;
  ClientLoop& operator=(const ClientLoop&) = delete;

  bool ok() const { return context_ != nullptr; }
  void Service(int64_t wake_us = 10000);
  //   waits for the next event (at most wake_us) and handles it
  bool RunUntil(const std::function<bool()>& done, int64_t timeout_ms);
  //   services until done() (true) or the time-out, a hang guard only (false)
  lws_context* context() { return context_; }

 private:
  lws_context* context_ = nullptr;
};

class Client {
 public:
  enum class State { kConnecting, kOpen, kClosed };
  Client(ClientLoop& loop, const std::string& address, int port, const std::string& path = "/");
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void SendRaw(std::vector<uint8_t> bytes, bool binary = true);
  //   one WebSocket message, sent once the connection is open, in order
  void Close();
  //   closes from this side
  State state() const { return state_; }
  const std::deque<RelayMessage>& received() const { return received_; }
  //   the relay's messages so far, in order
  std::deque<RelayMessage>& received() { return received_; }
  const std::string& error() const { return error_; }
  //   a message from the relay this client could not read, or the connection's failure
  std::function<void(const RelayMessage&)> on_message;
  //   called for each message as it comes (it is kept in received() too unless keep is off)
  bool keep = true;

  int Callback(lws* wsi, int reason, void* in, size_t len);

 private:
  lws* wsi_ = nullptr;
  State state_ = State::kConnecting;
  std::deque<std::pair<std::vector<uint8_t>, bool>> queue_;  // LWS_PRE bytes before each
  std::vector<uint8_t> rx_;
  std::deque<RelayMessage> received_;
  std::string error_;
  bool closing_ = false;
};

}  // namespace relay
