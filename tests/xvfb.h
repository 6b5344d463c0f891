// The tests of the real SDL front end: its programs (and the X tools around them) started
// with settings of their own and reaped within a limit, a virtual X server on a display it
// picks itself (Xvfb -displayfd), commands run on that display, and what the server shows
// read back with xwd.
// Depends on: Xvfb, xwd (tools/setup.sh installs them), POSIX fork/exec, waitpid and popen,
// tests/program_run.h (Env). Owns: no globals.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/program_run.h"

namespace vumo_test {

constexpr unsigned kSpawnTimeLimitS = 120;  // nothing a test starts outlives a hung test
constexpr int kNotEnded = -1000;            // Reap: the program had not ended in time

// Starts argv (looked up on the path) with stdin from /dev/null, stdout to out and stderr to
// err (to out as well when err is empty), in dir (here when empty), with env's settings on
// top of ours (an empty value unsets one) and keep_fd left open across the exec. Under
// LeakSanitizer, the D-Bus library that SDL starts for its X11 driver keeps its blocks past
// the program's end (SDL 2.26 does not shut it down), nothing of ours: a suppression for it
// goes beside out. Returns the pid.
inline pid_t Spawn(const std::vector<std::string>& argv, const Env& env, const std::filesystem::path& out,
                   const std::filesystem::path& err = {}, const std::filesystem::path& dir = {}, int keep_fd = -1) {
  pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [k, v] : env) v.empty() ? unsetenv(k.c_str()) : setenv(k.c_str(), v.c_str(), 1);
    const std::filesystem::path supp = out.parent_path() / "lsan.supp";
    std::ofstream(supp) << "leak:libdbus-1.so\n";
    const char* lsan = std::getenv("LSAN_OPTIONS");
    const std::string before = lsan ? lsan : "";
    setenv("LSAN_OPTIONS", (before + (before.empty() ? "" : ":") + "print_suppressions=0:suppressions=" + supp.string()).c_str(), 1);
    if (!freopen("/dev/null", "r", stdin) || !freopen(out.c_str(), "w", stdout) ||
        (err.empty() ? dup2(1, 2) < 0 : !freopen(err.c_str(), "w", stderr)) || (!dir.empty() && chdir(dir.c_str()) != 0))
      _exit(127);
    if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    alarm(kSpawnTimeLimitS);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// The exit status, or -signal, once pid ended; kNotEnded when it had not within limit (it is
// then killed).
inline int Reap(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int st = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &st, 0);
  return kNotEnded;
}

// Polls done() until it holds or limit passed; its last answer.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// A virtual X server of kWidth x kHeight at 24 bits, on a free display that it names itself
// once it is ready; its output goes to log. Stopped with the object. It never resets: an X
// server by default starts over when its last client leaves, and a client that connects
// meanwhile (the window manager, just after a test's first xprop) is turned away.
class Xvfb {
 public:
  static constexpr int kWidth = 1280, kHeight = 1024;  // the virtual screen

  Xvfb(const std::filesystem::path& log, std::chrono::milliseconds limit) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                  std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24", "-nolisten", "tcp", "-noreset"},
                 {}, log, {}, {}, fds[1]);
    close(fds[1]);
    std::string number;
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    WaitFor([&] {
      char c;
      while (read(fds[0], &c, 1) == 1) {
        if (c == '\n') return true;
        number += c;
      }
      return false;
    }, limit);
    close(fds[0]);
    if (number.empty()) {
      status_ = Reap(pid_, std::chrono::seconds(1));
      pid_ = -1;
      return;
    }
    display_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      Reap(pid_, std::chrono::seconds(5));
    }
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return display_; }
  //   ":n", or "" when the server did not start
  int status() const { return status_; }
  //   when it did not start: how it ended (as Reap says)

 private:
  pid_t pid_ = -1;
  int status_ = kNotEnded;
  std::string display_;
};

// A shell command run on display; its standard output (its errors are dropped).
inline std::string OnDisplay(const std::string& display, const std::string& command) {
  std::string out;
  FILE* p = popen(("DISPLAY=" + display + " " + command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[65536];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

// What the server shows, as xwd dumped it.
struct XImage {
  int w = 0, h = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB, row by row
  uint32_t At(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0xFFFFFFFFu : rgb[y * w + x]; }
  //   the pixel at (x, y); 0xFFFFFFFF outside the picture
  int Count(uint32_t colour) const {
    int n = 0;
    for (uint32_t p : rgb) n += p == colour;
    return n;
  }
  //   the pixels of that colour
};

// Parses an XWD dump (version 7) of a true-colour screen or window: a header of big-endian
// 32-bit fields, the window name, the colour map, then ZPixmap rows of 3 or 4 bytes a pixel.
// Empty on anything else.
inline XImage ParseXwd(const std::string& d) {
  auto field = [&](size_t i) -> uint32_t {
    if (d.size() < 4 * (i + 1)) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(d.data()) + 4 * i;
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
  };
  const uint32_t header = field(0), version = field(1), format = field(2), w = field(4), h = field(5);
  const uint32_t order = field(7), bytes = field(11) / 8, line = field(12);
  const uint32_t masks[3] = {field(14), field(15), field(16)}, colours = field(19);
  XImage s;
  const size_t start = header + static_cast<size_t>(colours) * 12;
  if (version != 7 || format != 2 || (bytes != 3 && bytes != 4) || w == 0 || h == 0 || line < bytes * w ||
      d.size() < start + static_cast<size_t>(line) * h)
    return s;
  s.w = static_cast<int>(w);
  s.h = static_cast<int>(h);
  s.rgb.resize(static_cast<size_t>(w) * h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(d.data()) + start + static_cast<size_t>(y) * line + bytes * x;
      uint32_t v = 0;
      for (uint32_t i = 0; i < bytes; ++i) v |= uint32_t{p[order ? bytes - 1 - i : i]} << (8 * i);
      uint32_t c = 0;
      for (uint32_t m : masks) {
        int shift = 0;
        while (m && !((m >> shift) & 1)) ++shift;
        c = c << 8 | (((v & m) >> shift) & 0xFF);
      }
      s.rgb[static_cast<size_t>(y) * w + x] = c;
    }
  }
  return s;
}

// What the server shows of what ("-root", or "-id <window>") on display, read with xwd.
inline XImage Xwd(const std::string& display, const std::string& what) {
  return ParseXwd(OnDisplay(display, "xwd -silent " + what));
}

}  // namespace vumo_test
