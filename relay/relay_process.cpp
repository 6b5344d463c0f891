// Starting, reading and stopping a vumo-relay process.
// Depends on: relay/relay_process.h, POSIX. Owns: no globals.
#include "relay/relay_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace relay {
namespace {

// The argument array is built before the fork, so the child allocates nothing: in a process with
// threads another thread may have held the allocator's lock. Its pointers borrow the caller's
// strings.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, int out_fd, int err_fd) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // The copies made by dup2 stay open across execv, even when the originals are close-on-exec.
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    execv(program.c_str(), argv.data());
    // _exit skips the parent's exit handlers and buffered output, which the child has copies of.
    _exit(127);
  }
  return pid;
}

// An exit with 3 gives 3, an end by SIGTERM (15) gives 143.
int Status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

RelayProcess::~RelayProcess() {
  if (pid_ > 0) Stop();
  // Still needed when Start saw the process die: pid_ is then -1, but the reader has not been
  // joined.
  if (reader_.joinable()) reader_.join();
}

bool RelayProcess::Start(const std::string& program, const std::vector<std::string>& options) {
  int fds[2];
  // Close-on-exec keeps programs started later from inheriting the write end, which would hold off
  // the reader's end of file.
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  std::vector<std::string> args{"--port", "0"};
  args.insert(args.end(), options.begin(), options.end());
  pid_ = Spawn(program, args, 1, fds[1]);
  // With the parent's copy closed, the reader sees the end once the child's is gone.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return false;
  }
  const int in = fds[0];
  reader_ = std::thread([this, in] {
    char b[4096];
    for (;;) {
      const ssize_t n = read(in, b, sizeof b);
      if (n <= 0) break;
      // Locked only after the read, so a silent process never blocks log().
      std::lock_guard<std::mutex> lock(mutex_);
      log_.append(b, static_cast<size_t>(n));
    }
    close(in);
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    const std::string text = log();
    const size_t at = text.find(" port ");
    // The newline is awaited because the number may arrive in parts, such as 41 of 41234.
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
      port_ = std::atoi(text.c_str() + at + 6);
      return port_ > 0;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The process is reaped, so its pid must not be signalled again.
      pid_ = -1;
      return false;
    }
    usleep(2000);
  }
  // The process may still be running here; pid_ is kept so that Stop can end it.
  return false;
}

std::string RelayProcess::log() {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

int RelayProcess::Stop() {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  // Joined after the exit, so the log holds the last output too.
  if (reader_.joinable()) reader_.join();
  return Status(status);
}

// Output goes to a file, not a pipe, so a long one cannot fill up and block the program while this
// waits.
int RelayProcess::Run(const std::string& program, const std::vector<std::string>& options, std::string* output) {
  char name[] = "/tmp/vumo-relay-run-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return -1;
  // The file lives on without a name until its descriptors are closed.
  unlink(name);
  const pid_t pid = Spawn(program, options, fd, fd);
  int status = 0;
  waitpid(pid, &status, 0);
  output->clear();
  // The child shares this descriptor's offset, which its writes have moved to the end.
  lseek(fd, 0, SEEK_SET);
  char b[4096];
  for (ssize_t n; (n = read(fd, b, sizeof b)) > 0;) output->append(b, static_cast<size_t>(n));
  close(fd);
  return Status(status);
}

}  // namespace relay
