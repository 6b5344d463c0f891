// The real SDL window under a virtual X server, as the X server shows it: Alt+Enter to full
// screen and back, with a window manager and without one, and the picture whole each time
// (read back from the server with xwd); the window's icon is the one the build made
// (build/icons, read with libpng).
// The machine's test picture is the subject: its colour bars and white frame show at once
// whether any of the picture is cut off or out of place.
// Depends on: Xvfb, xdotool, xwd, xwininfo, xprop, evilwm (tools/setup.sh installs them),
// platform/sharp_scaler.h (FitPicture), the test picture program (VUMO_TESTPICTURE),
// tests/program_run.h (ReadFile). Owns: no globals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sharp_scaler.h"
#include "tests/program_run.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using vumo_test::ReadFile;

constexpr int kScreenW = 1280, kScreenH = 1024;       // the virtual screen
constexpr auto kLimit = std::chrono::seconds(30);     // for the server, the window, a change (a loaded machine is slow)
constexpr char kTitle[] = "VUMO! 0.85 BETA";

// Under LeakSanitizer: the D-Bus library that SDL's X11 driver starts keeps its allocations
// past the program's end (SDL 2.26 does not shut it down); nothing of ours.
void SuppressLibraryLeaks() {
  const fs::path supp = fs::path(VUMO_TEST_TMP) / "sdl-lsan.supp";
  std::ofstream(supp) << "leak:libdbus-1.so\n";
  std::string opts = std::getenv("LSAN_OPTIONS") ? std::getenv("LSAN_OPTIONS") : "";
  setenv("LSAN_OPTIONS", (opts + (opts.empty() ? "" : ":") + "print_suppressions=0:suppressions=" + supp.string()).c_str(), 1);
}

// Starts argv with extra environment settings (an empty value unsets); output to log.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
            const fs::path& log, const char* dir = nullptr, int keep_fd = -1) {
  pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [k, v] : env) v.empty() ? unsetenv(k.c_str()) : setenv(k.c_str(), v.c_str(), 1);
    SuppressLibraryLeaks();
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = open("/dev/null", O_RDONLY);
    if (fd < 0 || null < 0 || (dir && chdir(dir) != 0)) _exit(127);
    dup2(null, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    alarm(120);  // nothing here outlives a hung test
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Exit status, or -signal; -1000 when it had not ended within limit (it is then killed).
int Reap(pid_t pid, std::chrono::seconds limit) {
  auto end = Clock::now() + limit;
  int st = 0;
  while (Clock::now() < end) {
    if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &st, 0);
  return -1000;
}

// Polls until done() or the limit.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = kLimit) {
  auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// --- A screen read back from the server: xwd's dump format -----------------------------

struct Screen {
  int w = 0, h = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB, row by row
  uint32_t At(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0xFFFFFFFFu : rgb[y * w + x]; }
};

// Parses an XWD dump of a true-colour screen (header of big-endian 32-bit fields, the window
// name, the colour map, then ZPixmap rows of 3 or 4 bytes a pixel). Empty on anything else.
Screen ParseXwd(const std::string& d) {
  auto field = [&](size_t i) -> uint32_t {
    if (d.size() < 4 * (i + 1)) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(d.data()) + 4 * i;
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
  };
  const uint32_t header = field(0), format = field(2), w = field(4), h = field(5), order = field(7);
  const uint32_t bytes = field(11) / 8, line = field(12), masks[3] = {field(14), field(15), field(16)};
  const uint32_t colours = field(19);
  Screen s;
  const size_t start = header + static_cast<size_t>(colours) * 12;
  if (format != 2 || (bytes != 3 && bytes != 4) || w == 0 || h == 0 || line < bytes * w ||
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

// --- What the test picture shows -------------------------------------------------------

// The colour of the test picture's pixel (x, y) for y < 160 and off its frame: eight bars
// of 32 steps each, grey, red, green, yellow, blue, magenta, cyan and white.
uint32_t BarColour(int x, int y) {
  int bar = y / 20, s = x / 10, v = s * 63 / 31;
  int r = (bar & 1) || bar == 7 ? v : 0, g = (bar & 2) || bar == 7 ? v : 0, b = (bar & 4) || bar == 7 ? v : 0;
  if (bar == 0) r = g = b = v / 2;
  if (bar == 0 && s == 0) r = g = b = 0;
  if (bar == 7 && s == 31) r = g = b = 63;
  auto c8 = [](int c) { return static_cast<uint32_t>((c * 255 + 31) / 63); };
  return c8(r) << 16 | c8(g) << 8 | c8(b);
}

bool Near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16}) {
    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -3 || d > 3) return false;
  }
  return true;
}

// "" when the whole test picture shows inside the window's area (wx, wy, ww x wh) where the
// front end fits it (at 4:3, centred, black around it); else the first fault found.
std::string PictureFault(const Screen& s, int wx, int wy, int ww, int wh) {
  const pc::PictureRect r = pc::FitPicture(ww, wh, true);
  auto at = [&](int px, int py) {  // the screen pixel at the centre of picture pixel (px, py)
    return s.At(wx + r.x + static_cast<int>((px + 0.5) * r.w / 320), wy + r.y + static_cast<int>((py + 0.5) * r.h / 200));
  };
  char buf[160];
  for (int cy = 0; cy < 8; ++cy) {
    for (int cx = 0; cx < 32; ++cx) {
      uint32_t want = BarColour(cx * 10 + 5, cy * 20 + 10), got = at(cx * 10 + 5, cy * 20 + 10);
      if (!Near(got, want)) {
        std::snprintf(buf, sizeof buf, "bar %d step %d shows %06X, not %06X", cy, cx, got, want);
        return buf;
      }
    }
  }
  for (int i = 5; i < 320; i += 10) {  // the white frame on all four edges
    const int pts[4][2] = {{i, 0}, {i, 199}, {0, i * 200 / 320}, {319, i * 200 / 320}};
    for (const auto& p : pts) {
      if (!Near(at(p[0], p[1]), 0xFFFFFF)) {
        std::snprintf(buf, sizeof buf, "the frame at picture (%d, %d) shows %06X", p[0], p[1], at(p[0], p[1]));
        return buf;
      }
    }
  }
  if (r.y > 0 && s.At(wx + ww / 2, wy + r.y / 2) != 0) return "the band above the picture is not black";
  return "";
}

// --- The virtual server, the window and the keys ------------------------------------------

struct Geometry {
  int x = -1, y = -1, w = 0, h = 0;
  bool operator==(const Geometry& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
std::ostream& operator<<(std::ostream& os, const Geometry& g) {
  return os << g.w << "x" << g.h << "+" << g.x << "+" << g.y;
}

class XServer : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(VUMO_TEST_TMP) / ("xvfb-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // -displayfd: the server picks a free display and writes its number when it is ready.
    xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                   std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24", "-nolisten", "tcp"},
                  {}, dir_ / "xvfb.log", nullptr, fds[1]);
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
    });
    close(fds[0]);
    if (number.empty()) {
      int st = Reap(xvfb_, std::chrono::seconds(1));
      xvfb_ = -1;
      GTEST_SKIP() << "Xvfb cannot start here (status " << st << "): " << ReadFile(dir_ / "xvfb.log");
    }
    display_ = ":" + number;
  }

  void TearDown() override {
    if (program_ > 0) Reap(program_, std::chrono::seconds(0));
    if (wm_ > 0) {
      kill(wm_, SIGTERM);
      Reap(wm_, std::chrono::seconds(5));
    }
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      Reap(xvfb_, std::chrono::seconds(5));
    }
  }

  // Output of a command run on the virtual display.
  std::string Run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(("DISPLAY=" + display_ + " " + cmd + " 2>/dev/null").c_str(), "r");
    if (!p) return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
  }

  void StartWindowManager() {
    // evilwm keeps the freedesktop.org hints, full screen among them; "fixed" is the one font
    // a bare X server has.
    wm_ = Spawn({"evilwm", "-fn", "fixed"}, {{"DISPLAY", display_}}, dir_ / "wm.log");
    ASSERT_TRUE(WaitFor([&] { return Run("xprop -root _NET_SUPPORTED").find("_NET_WM_STATE_FULLSCREEN") != std::string::npos; }))
        << "the window manager did not start: " << ReadFile(dir_ / "wm.log");
  }

  // Starts the test picture in the data folder and waits for its window; returns its id.
  std::string StartProgram() {
    program_ = Spawn({VUMO_TESTPICTURE},
                     {{"DISPLAY", display_}, {"SDL_VIDEODRIVER", ""}, {"SDL_AUDIODRIVER", "dummy"}, {"VUMO_VERBOSE", "1"},
                      {"VUMO_SCALE", ""}, {"VUMO_FULLSCREEN", ""}, {"VUMO_ASPECT", ""}, {"VUMO_HEADLESS", ""},
                      {"SDL_RENDER_DRIVER", ""}, {"WAYLAND_DISPLAY", ""}},
                     dir_ / "program.log", VUMO_DATA_DIR);
    std::string id;
    WaitFor([&] {
      std::istringstream ids(Run(std::string("xdotool search --onlyvisible --name '") + kTitle + "'"));
      return static_cast<bool>(ids >> id);
    });
    return id;
  }

  Geometry WindowGeometry(const std::string& id) {
    Geometry g;
    std::istringstream in(Run("xwininfo -id " + id));
    for (std::string line; std::getline(in, line);) {
      auto value = [&](const char* key, int* v) {
        size_t at = line.find(key);
        if (at != std::string::npos) *v = std::atoi(line.c_str() + at + std::strlen(key));
      };
      value("Absolute upper-left X:", &g.x);
      value("Absolute upper-left Y:", &g.y);
      value("Width:", &g.w);
      value("Height:", &g.h);
    }
    return g;
  }

  Screen Capture() { return ParseXwd(Run("xwd -root -silent")); }

  // Waits until the window has geometry want and the whole picture shows in it.
  void ExpectWhole(const std::string& id, const Geometry& want, const char* stage) {
    Geometry g;
    EXPECT_TRUE(WaitFor([&] { return (g = WindowGeometry(id)) == want; })) << stage << ": the window is " << g << ", not " << want;
    std::string fault = "no picture";
    WaitFor([&] {
      Screen s = Capture();
      fault = s.w ? PictureFault(s, g.x, g.y, g.w, g.h) : "xwd gave no picture";
      return fault.empty();
    });
    EXPECT_EQ(fault, "") << stage << ", window " << g << "\n" << ReadFile(dir_ / "program.log");
  }

  void EndProgram() {
    kill(program_, SIGINT);
    EXPECT_EQ(Reap(program_, kLimit), 0) << ReadFile(dir_ / "program.log");
    program_ = -1;
  }

  fs::path dir_;
  std::string display_;
  pid_t xvfb_ = -1, wm_ = -1, program_ = -1;
};

struct FullscreenCase {
  const char* name;
  bool window_manager;
};
std::ostream& operator<<(std::ostream& os, const FullscreenCase& c) { return os << c.name; }

class SdlFullscreen : public XServer, public ::testing::WithParamInterface<FullscreenCase> {};

TEST_P(SdlFullscreen, AltEnterThereAndBackKeepsThePictureWhole) {
  if (GetParam().window_manager) StartWindowManager();
  std::string id = StartProgram();
  ASSERT_FALSE(id.empty()) << "no window: " << ReadFile(dir_ / "program.log");
  Geometry windowed = WindowGeometry(id);
  ASSERT_EQ(windowed.w, 960);
  ASSERT_EQ(windowed.h, 720);
  ExpectWhole(id, windowed, "at start");
  Run("xdotool mousemove 640 512");  // focus follows the pointer without a manager, and with evilwm
  for (int round = 0; round < 2; ++round) {
    Run("xdotool key alt+Return");
    ExpectWhole(id, Geometry{0, 0, kScreenW, kScreenH}, round ? "full screen again" : "full screen");
    Run("xdotool key alt+Return");
    ExpectWhole(id, windowed, round ? "back in the window again" : "back in the window");
  }
  EndProgram();
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutWindowManager, SdlFullscreen,
                         ::testing::Values(FullscreenCase{"NoWindowManager", false}, FullscreenCase{"Evilwm", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The window's icon, as the desktop reads it (_NET_WM_ICON: width, height, then 0xAARRGGBB
// pixels row by row), is the build's 64 x 64 icon, pixel for pixel.
TEST_F(XServer, TheWindowShowsTheGamesIcon) {
  const fs::path file = fs::path(VUMO_DATA_DIR).parent_path() / "icons/hicolor/64x64/apps/vumo.png";
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&png, file.c_str())) << file << ": " << png.message;
  png.format = PNG_FORMAT_BGRA;  // in memory, little-endian: 0xAARRGGBB
  ASSERT_EQ(png.width, 64u);
  ASSERT_EQ(png.height, 64u);
  std::vector<uint32_t> want(64 * 64);
  ASSERT_TRUE(png_image_finish_read(&png, nullptr, want.data(), 0, nullptr)) << png.message;
  size_t opaque = 0;
  for (uint32_t p : want) opaque += (p >> 24) == 0xFF;
  EXPECT_GT(opaque, want.size() / 2) << "the icon is mostly drawn";

  std::string id = StartProgram();
  ASSERT_FALSE(id.empty()) << "no window: " << ReadFile(dir_ / "program.log");
  std::string prop = Run("xprop -id " + id + " -notype -f _NET_WM_ICON 32c _NET_WM_ICON");
  size_t eq = prop.find('=');
  ASSERT_NE(eq, std::string::npos) << prop;
  std::istringstream in(prop.substr(eq + 1));
  std::vector<uint32_t> got;
  for (std::string item; std::getline(in, item, ',');) got.push_back(static_cast<uint32_t>(std::stoul(item)));
  ASSERT_EQ(got.size(), 2 + want.size()) << prop.substr(0, 200);
  EXPECT_EQ(got[0], 64u);
  EXPECT_EQ(got[1], 64u);
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[2 + i], want[i]) << "pixel " << i % 64 << "," << i / 64;
  EndProgram();
}

}  // namespace
