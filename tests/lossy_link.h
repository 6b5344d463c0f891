// A link with delay, jitter and loss between two processes on loopback, for the net game's
// tests: a relay on a port of its own that passes each UDP datagram on to the real port
// (and the answers back), late by the delay plus or minus the jitter, and drops some, by a
// seeded generator so that a run drops the same ones.
// Depends on: POSIX sockets and poll, std::thread. Owns: no globals.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <queue>
#include <random>
#include <thread>
#include <vector>

namespace vumo_test {

class LossyLink {
 public:
  // Listens on a free loopback port (port()) and passes on to 127.0.0.1:to.
  LossyLink(uint16_t to, int delay_ms, int jitter_ms, double loss, uint32_t seed)
      : delay_ms_(delay_ms), jitter_ms_(jitter_ms), loss_(loss), rng_(seed) {
    near_ = Socket(0);
    far_ = Socket(0);
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(near_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    to_ = Address(to);
    thread_ = std::thread([this] { Run(); });
  }
  ~LossyLink() {
    stop_ = true;
    thread_.join();
    close(near_);
    close(far_);
  }
  uint16_t port() const { return port_; }
  uint64_t passed() const { return passed_; }
  uint64_t dropped() const { return dropped_; }

 private:
  using Clock = std::chrono::steady_clock;
  struct Datagram {
    Clock::time_point due;
    bool to_far;  // towards the real port
    std::vector<uint8_t> bytes;
    bool operator>(const Datagram& o) const { return due > o.due; }
  };

  static sockaddr_in Address(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }
  static int Socket(uint16_t port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = Address(port);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
  }

  void Take(int fd, bool to_far) {
    uint8_t buf[65536];
    sockaddr_in from{};
    socklen_t n = sizeof from;
    ssize_t got = recvfrom(fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &n);
    if (got < 0) return;
    if (to_far) near_peer_ = from, have_near_peer_ = true;
    if (std::uniform_real_distribution<double>(0, 1)(rng_) < loss_) {
      ++dropped_;
      return;
    }
    int ms = delay_ms_ + (jitter_ms_ ? std::uniform_int_distribution<int>(-jitter_ms_, jitter_ms_)(rng_) : 0);
    queue_.push(Datagram{Clock::now() + std::chrono::milliseconds(std::max(0, ms)), to_far,
                         std::vector<uint8_t>(buf, buf + got)});
  }

  void Run() {
    const auto guard = Clock::now() + std::chrono::minutes(2);  // a test that forgets to end it
    while (!stop_ && Clock::now() < guard) {
      pollfd fds[2] = {{near_, POLLIN, 0}, {far_, POLLIN, 0}};
      poll(fds, 2, 1);
      if (fds[0].revents & POLLIN) Take(near_, true);
      if (fds[1].revents & POLLIN) Take(far_, false);
      while (!queue_.empty() && queue_.top().due <= Clock::now()) {
        const Datagram& d = queue_.top();
        if (d.to_far) {
          sendto(far_, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
        } else if (have_near_peer_) {
          sendto(near_, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&near_peer_),
                 sizeof near_peer_);
        }
        ++passed_;
        queue_.pop();
      }
    }
  }

  int delay_ms_, jitter_ms_;
  double loss_;
  std::mt19937 rng_;
  int near_ = -1, far_ = -1;
  uint16_t port_ = 0;
  sockaddr_in to_{}, near_peer_{};
  bool have_near_peer_ = false;
  std::priority_queue<Datagram, std::vector<Datagram>, std::greater<Datagram>> queue_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> passed_{0}, dropped_{0};
  std::thread thread_;
};

}  // namespace vumo_test
