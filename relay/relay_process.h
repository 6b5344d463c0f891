// A vumo-relay process for the tests and the benchmark: started on loopback with a free
// port of its own choosing, its stderr (the rooms' log) read as it comes, stopped at the end.
// Depends on: POSIX. Owns: no globals.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace relay {

class RelayProcess {
 public:
  RelayProcess() = default;
  ~RelayProcess();
  RelayProcess(const RelayProcess&) = delete;
  RelayProcess& operator=(const RelayProcess&) = delete;

  bool Start(const std::string& program, const std::vector<std::string>& options);
  //   runs the program with --port 0 and the options, and waits (10 s at most) for its
  //   "listening" line; false if it does not come
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::string log();
  //   what the program wrote to stderr so far
  int Stop();
  //   SIGTERM, then its exit status (128 + signal if a signal ended it)
  static int Run(const std::string& program, const std::vector<std::string>& options, std::string* output);
  //   runs the program to its end; its exit status, with stdout and stderr in *output

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::thread reader_;
  std::mutex mutex_;
  std::string log_;
};

}  // namespace relay
