// The game in its real SDL window on a virtual X server (Xvfb, no window manager), played
// with xdotool as a player would: the menus on screen, Enter on "NEW GAME" and "PLAY" into a
// match, Esc and Y back to the menus, "EXIT": the closing text and exit code 0. What the
// window shows is read back from the X server (xwd).
// Depends on: Xvfb, xdotool and xwd (tools/setup.sh installs them), the game (VUMO_BINARY)
// and its data folder, tests/program_run.h, platform/vga.h (the DAC's 8-bit colours), POSIX
// fork/exec. Owns: no globals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/vga.h"
#include "tests/program_run.h"

namespace fs = std::filesystem;

namespace {

using vumo_test::ReadFile;
using Clock = std::chrono::steady_clock;

constexpr auto kLimit = std::chrono::seconds(20);  // for the server, the window, the end

// A virtual X server on a display it picks itself; stopped with the test.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      if (!freopen("/dev/null", "w", stderr)) _exit(127);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    ssize_t got = pid_ > 0 ? read(fds[0], buf, sizeof buf - 1) : -1;
    close(fds[0]);
    if (got > 0) display_ = ":" + std::to_string(std::atoi(buf));
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }  // "" if it did not start

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Runs a command on the display; its standard output.
std::string On(const std::string& display, const std::string& command) {
  std::string out;
  FILE* p = popen(("DISPLAY=" + display + " " + command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

// What a window shows, read back from the X server: 32-bit pixels of a TrueColor visual.
struct Dump {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB
  int Count(uint32_t colour) const {
    int n = 0;
    for (uint32_t p : rgb) n += p == colour;
    return n;
  }
};

uint32_t Be32(const std::string& d, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(d[at])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 8 | static_cast<uint8_t>(d[at + 3]);
}

Dump Shot(const std::string& display, const std::string& window) {
  Dump dump;
  const std::string d = On(display, "xwd -silent -id " + window);
  if (d.size() < 100 || Be32(d, 4) != 7 || Be32(d, 8) != 2 || Be32(d, 44) != 32) return dump;  // XWD 7, ZPixmap, 32 bpp
  const uint32_t header = Be32(d, 0), bytesPerLine = Be32(d, 48), ncolours = Be32(d, 76);
  const bool msbFirst = Be32(d, 28) == 1;
  const size_t data = header + 12 * static_cast<size_t>(ncolours);
  const int w = static_cast<int>(Be32(d, 16)), h = static_cast<int>(Be32(d, 20));
  if (d.size() < data + static_cast<size_t>(h) * bytesPerLine) return dump;
  dump.width = w;
  dump.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t at = data + static_cast<size_t>(y) * bytesPerLine + 4 * static_cast<size_t>(x);
      const uint32_t v = msbFirst ? Be32(d, at)
                                  : static_cast<uint32_t>(static_cast<uint8_t>(d[at])) |
                                        static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8 |
                                        static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 16;
      dump.rgb.push_back(v & 0xFFFFFF);
    }
  return dump;
}

// Palette entry n of the game's palette file as the window shows it.
uint32_t Colour(int n) {
  const std::string pal = ReadFile(fs::path(VUMO_DATA_DIR) / "vumo.pal");
  if (pal.size() < 768) return 0;
  const pc::Rgb8 c = pc::Vga::To8Bit(static_cast<uint8_t>(pal[3 * n]), static_cast<uint8_t>(pal[3 * n + 1]),
                                     static_cast<uint8_t>(pal[3 * n + 2]));
  return static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
}

// A key held as long as a player holds one (a frame of the game must see it down).
void Key(const std::string& display, const char* key) {
  On(display, std::string("xdotool keydown ") + key);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  On(display, std::string("xdotool keyup ") + key);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

// Waits until the window shows at least n pixels of the colour; the last dump.
Dump WaitFor(const std::string& display, const std::string& window, uint32_t colour, int n) {
  Dump d;
  for (auto end = Clock::now() + kLimit; Clock::now() < end;) {
    d = Shot(display, window);
    if (d.Count(colour) >= n) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return d;
}

TEST(SdlWindow, FromTheMenusIntoAMatchAndOutThroughExit) {
  Xvfb x;
  ASSERT_NE(x.display(), "") << "Xvfb did not start (tools/setup.sh installs it)";
  const fs::path dir = vumo_test::Scratch("sdl-", "menus");
  const fs::path out = dir / "stdout", err = dir / "stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    for (const char* v : {"VUMO_HEADLESS", "VUMO_SCRIPT", "VUMO_REPLAY", "VUMO_CAPTURE", "VUMO_RECORD", "VUMO_SCALE",
                          "VUMO_FULLSCREEN", "VUMO_ASPECT", "VUMO_VERBOSE", "VUMO_SB", "SDL_VIDEODRIVER",
                          "WAYLAND_DISPLAY", "BLASTER"})
      unsetenv(v);
    setenv("DISPLAY", x.display().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Under LeakSanitizer: the D-Bus library that SDL's X11 driver starts keeps its blocks
    // past the program's end (SDL 2.26 does not shut it down); nothing of ours.
    const fs::path supp = dir / "lsan.supp";
    std::ofstream(supp) << "leak:libdbus-1.so\n";
    const char* lsan = std::getenv("LSAN_OPTIONS");
    const std::string before = lsan ? lsan : "";
    setenv("LSAN_OPTIONS",
           (before + (before.empty() ? "" : ":") + "print_suppressions=0:suppressions=" + supp.string()).c_str(), 1);
    if (chdir(dir.c_str()) != 0 || !freopen("/dev/null", "r", stdin) || !freopen(out.c_str(), "w", stdout) ||
        !freopen(err.c_str(), "w", stderr))
      _exit(127);
    alarm(120);
    execl(VUMO_BINARY, VUMO_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  std::string window = On(x.display(), "timeout 20 xdotool search --sync --onlyvisible --name 'VUMO! 0.85 BETA'");
  window = window.substr(0, window.find('\n'));
  ASSERT_NE(window, "") << ReadFile(err);
  On(x.display(), "xdotool windowfocus --sync " + window);

  // The menus: "NEW GAME" in the highlight's colour; no playfield frame anywhere.
  const uint32_t highlight = Colour(55), frame = Colour(64);
  Dump menus = WaitFor(x.display(), window, highlight, 100);
  EXPECT_GE(menus.Count(highlight), 100) << "the menus are on the screen";
  EXPECT_EQ(menus.Count(frame), 0);

  Key(x.display(), "Return");  // "NEW GAME"
  Key(x.display(), "Return");  // "PLAY"
  Dump match = WaitFor(x.display(), window, frame, 2000);
  EXPECT_GE(match.Count(frame), 2000) << "a match in its frame";

  Key(x.display(), "Escape");
  Key(x.display(), "y");
  Dump back = WaitFor(x.display(), window, highlight, 100);
  EXPECT_GE(back.Count(highlight), 100) << "back in the menus";
  EXPECT_EQ(back.Count(frame), 0);

  Key(x.display(), "Up");      // "EXIT"
  Key(x.display(), "Return");
  int st = -1;
  for (auto end = Clock::now() + kLimit; Clock::now() < end;) {
    if (waitpid(pid, &st, WNOHANG) == pid) break;
    st = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (st == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  ASSERT_TRUE(WIFEXITED(st)) << ReadFile(err);
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_EQ(ReadFile(out).rfind("\n\nThanks for playing V U M O  0.85 \xC3\x9F" "eta", 0), 0u) << ReadFile(out);
  EXPECT_EQ(ReadFile(dir / "vumo!.cfg").size(), 20u);
}

}  // namespace
