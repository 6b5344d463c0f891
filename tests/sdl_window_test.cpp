// The real SDL window under a virtual X server, as the X server shows it: Alt+Enter to full
// screen and back, with a window manager and without one, and the picture whole each time
// (read back from the server with xwd); the window's icon is the one the build made
// (build/icons, read with libpng).
// The machine's test picture is the subject: its colour bars and white frame show at once
// whether any of the picture is cut off or out of place.
// Depends on: Xvfb, xdotool, xwd, xwininfo, xprop, evilwm (tools/setup.sh installs them),
// tests/xvfb.h (the server, the programs, xwd's dumps), platform/sharp_scaler.h (FitPicture),
// the test picture program (VUMO_TESTPICTURE), tests/program_run.h (ReadFile).
// Owns: no globals.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sharp_scaler.h"
#include "tests/program_run.h"
#include "tests/xvfb.h"

namespace fs = std::filesystem;

namespace {

using vumo_test::ReadFile;
using vumo_test::Reap;
using vumo_test::Spawn;
using vumo_test::XImage;
using vumo_test::Xvfb;

constexpr auto kLimit = std::chrono::seconds(30);     // for the server, the window, a change (a loaded machine is slow)
constexpr char kTitle[] = "VUMO! 0.85 BETA";

// Polls until done() or kLimit.
bool WaitFor(const std::function<bool()>& done) { return vumo_test::WaitFor(done, kLimit); }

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
std::string PictureFault(const XImage& s, int wx, int wy, int ww, int wh) {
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
    dir_ = vumo_test::ScratchFolder("xvfb-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    xvfb_ = std::make_unique<Xvfb>(dir_ / "xvfb.log", kLimit);
    if (xvfb_->display().empty())
      GTEST_SKIP() << "Xvfb cannot start here (status " << xvfb_->status() << "): " << ReadFile(dir_ / "xvfb.log");
    display_ = xvfb_->display();
  }

  void TearDown() override {
    if (program_ > 0) Reap(program_, std::chrono::seconds(0));
    if (wm_ > 0) {
      kill(wm_, SIGTERM);
      Reap(wm_, std::chrono::seconds(5));
    }
    xvfb_.reset();
  }

  // Output of a command run on the virtual display.
  std::string Run(const std::string& cmd) { return vumo_test::OnDisplay(display_, cmd); }

  void StartWindowManager() {
    // evilwm keeps the freedesktop.org hints, full screen among them; "fixed" is the one font
    // a bare X server has.
    wm_ = Spawn({"evilwm", "-fn", "fixed"}, {{"DISPLAY", display_}}, dir_ / "wm.log");
    ASSERT_TRUE(WaitFor([&] { return Run("xprop -root _NET_SUPPORTED").find("_NET_WM_STATE_FULLSCREEN") != std::string::npos; }))
        << "the window manager did not start: " << ReadFile(dir_ / "wm.log");
  }

  // Starts the test picture in the test's scratch folder and waits for its window; returns its id.
  std::string StartProgram() {
    program_ = Spawn({VUMO_TESTPICTURE},
                     {{"DISPLAY", display_}, {"SDL_VIDEODRIVER", ""}, {"SDL_AUDIODRIVER", "dummy"}, {"VUMO_VERBOSE", "1"},
                      {"VUMO_SCALE", ""}, {"VUMO_FULLSCREEN", ""}, {"VUMO_ASPECT", ""}, {"VUMO_HEADLESS", ""},
                      {"SDL_RENDER_DRIVER", ""}, {"WAYLAND_DISPLAY", ""}},
                     dir_ / "program.log", {}, dir_);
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

  XImage Capture() { return vumo_test::Xwd(display_, "-root"); }

  // Waits until the window has geometry want and the whole picture shows in it.
  void ExpectWhole(const std::string& id, const Geometry& want, const char* stage) {
    Geometry g;
    EXPECT_TRUE(WaitFor([&] { return (g = WindowGeometry(id)) == want; })) << stage << ": the window is " << g << ", not " << want;
    std::string fault = "no picture";
    WaitFor([&] {
      XImage s = Capture();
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
  std::unique_ptr<Xvfb> xvfb_;
  pid_t wm_ = -1, program_ = -1;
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
    ExpectWhole(id, Geometry{0, 0, Xvfb::kWidth, Xvfb::kHeight}, round ? "full screen again" : "full screen");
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
  const fs::path file = fs::path(VUMO_ICON_DIR) / "hicolor/64x64/apps/vumo.png";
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
