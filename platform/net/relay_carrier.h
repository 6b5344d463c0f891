// How the relay's messages travel: one WebSocket to vumo-relay, binary messages whole and in
// order, and nothing of the relay's protocol (RelayLink checks every message it hands over).
// The program's is libwebsockets' client (relay_carrier_lws.cpp); the page's is the
// browser's WebSocket (platform/browser/page_relay_carrier.cpp).
// Depends on: nothing. Owns: no globals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pc::net {

class RelayCarrier {
 public:
  virtual ~RelayCarrier() = default;

  virtual void Send(const std::vector<uint8_t>& message) = 0;
  //   one binary message, after the ones before it (held until the connection is up)
  virtual bool Receive(std::vector<uint8_t>* message, int64_t* waited_us) = 0;
  //   the oldest whole message come from the relay (at most relay::kMaxMessage bytes), and
  //   how long it has waited here since it came (what an echo's round trip leaves out);
  //   false: none
  virtual void Wait(int wait_ms) = 0;
  //   moves what it can both ways, waiting up to wait_ms for the relay (less when something comes)
  virtual bool open() const = 0;
  //   the connection is up
  virtual bool gone() const = 0;
  //   the connection is over; why() says why ("" after a Close of this side's)
  virtual std::string why() const = 0;
  virtual size_t queued() const = 0;
  //   messages waiting to go
  virtual void Close() = 0;
  //   what is queued goes, then a goodbye; gone() once the relay took it
  virtual void Drop() = 0;
  //   the connection ends now, what is queued dropped
};

std::unique_ptr<RelayCarrier> ConnectRelayCarrier(const std::string& address, uint16_t port, const std::string& path,
                                                  std::string* error);
//   a connection under way to the relay at address:port asking for path ("/" to host,
//   "/CODE" to join or watch); null with why in *error when it cannot even begin
//   (open() says when it is up, gone() and why() if it never comes)

}  // namespace pc::net
