// The game in its real SDL window on a virtual X server (Xvfb, no window manager), played
// with xdotool as a player would: the menus on screen, Enter on "NEW GAME" and "PLAY" into a
// match, Esc and Y back to the menus, "EXIT": the closing text and exit code 0. What the
// window shows is read back from the X server (xwd).
// Depends on: Xvfb, xdotool and xwd (tools/setup.sh installs them), the game (VUMO_BINARY)
// and its data folder, tests/xvfb.h (the server, the program, xwd's dumps),
// tests/program_run.h (the palette file's colours). Owns: no globals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/program_run.h"
#include "tests/xvfb.h"

namespace fs = std::filesystem;

namespace {

using vumo_test::OnDisplay;
using vumo_test::ReadFile;
using vumo_test::XImage;

constexpr auto kLimit = std::chrono::seconds(20);  // for the server, the window, the end

// Palette entry n of the game's palette file as the window shows it, as 0xRRGGBB.
uint32_t Colour(int n) {
  const vumo_test::Rgb c = vumo_test::PaletteColour(n);
  return static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | static_cast<uint32_t>(c[2]);
}

// A key held as long as a player holds one (a frame of the game must see it down).
void Key(const std::string& display, const char* key) {
  OnDisplay(display, std::string("xdotool keydown ") + key);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  OnDisplay(display, std::string("xdotool keyup ") + key);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

// Waits until the window shows at least n pixels of the colour; the last dump.
XImage WaitFor(const std::string& display, const std::string& window, uint32_t colour, int n) {
  XImage d;
  vumo_test::WaitFor([&] { return (d = vumo_test::Xwd(display, "-id " + window)).Count(colour) >= n; }, kLimit);
  return d;
}

TEST(SdlWindow, FromTheMenusIntoAMatchAndOutThroughExit) {
  const fs::path dir = vumo_test::Scratch("sdl-", "menus");
  const vumo_test::Xvfb x(dir / "xvfb.log", kLimit);
  ASSERT_NE(x.display(), "") << "Xvfb did not start (tools/setup.sh installs it)";
  const fs::path out = dir / "stdout", err = dir / "stderr";
  const pid_t pid = vumo_test::Spawn(
      {VUMO_BINARY},
      {{"VUMO_HEADLESS", ""}, {"VUMO_SCRIPT", ""}, {"VUMO_REPLAY", ""}, {"VUMO_CAPTURE", ""}, {"VUMO_RECORD", ""},
       {"VUMO_SCALE", ""}, {"VUMO_FULLSCREEN", ""}, {"VUMO_ASPECT", ""}, {"VUMO_VERBOSE", ""}, {"VUMO_SB", ""},
       {"SDL_VIDEODRIVER", ""}, {"WAYLAND_DISPLAY", ""}, {"BLASTER", ""}, {"DISPLAY", x.display()},
       {"SDL_AUDIODRIVER", "dummy"}},
      out, err, dir);
  ASSERT_GT(pid, 0);
  std::string window = OnDisplay(x.display(), "timeout 20 xdotool search --sync --onlyvisible --name 'VUMO! 0.85 BETA'");
  window = window.substr(0, window.find('\n'));
  ASSERT_NE(window, "") << ReadFile(err);
  OnDisplay(x.display(), "xdotool windowfocus --sync " + window);

  // The menus: "NEW GAME" in the highlight's colour; no playfield frame anywhere.
  const uint32_t highlight = Colour(55), frame = Colour(64);
  XImage menus = WaitFor(x.display(), window, highlight, 100);
  EXPECT_GE(menus.Count(highlight), 100) << "the menus are on the screen";
  EXPECT_EQ(menus.Count(frame), 0);

  Key(x.display(), "Return");  // "NEW GAME"
  Key(x.display(), "Return");  // "PLAY"
  XImage match = WaitFor(x.display(), window, frame, 2000);
  EXPECT_GE(match.Count(frame), 2000) << "a match in its frame";

  Key(x.display(), "Escape");
  Key(x.display(), "y");
  XImage back = WaitFor(x.display(), window, highlight, 100);
  EXPECT_GE(back.Count(highlight), 100) << "back in the menus";
  EXPECT_EQ(back.Count(frame), 0);

  Key(x.display(), "Up");      // "EXIT"
  Key(x.display(), "Return");
  const int st = vumo_test::Reap(pid, kLimit);
  ASSERT_GE(st, 0) << "the game did not end by itself (" << st << ")\n" << ReadFile(err);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(ReadFile(out).rfind("\n\nThanks for playing V U M O  0.85 \xC3\x9F" "eta", 0), 0u) << ReadFile(out);
  EXPECT_EQ(ReadFile(dir / "vumo!.cfg").size(), 20u);
}

}  // namespace
