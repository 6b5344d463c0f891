// Smoke runs of the SDL front end, the real program on SDL's dummy video and audio drivers:
// it starts, opens its window in mode 13h, and ends on Ctrl+C with code 0; bad settings and
// a missing display (SDL's invisible drivers refused unless asked for by name) end it with
// one line and codes 2 and 1.
// Depends on: the machine's test picture program (VUMO_TESTPICTURE), tests/xvfb.h (the
// program started and reaped), tests/program_run.h (ReadFile).
// Owns: no globals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/program_run.h"
#include "tests/xvfb.h"

namespace fs = std::filesystem;

namespace {

// --- Smoke runs of the program on SDL's dummy drivers ---------------------------------

constexpr auto kStartLimit = std::chrono::seconds(30);  // to open the window
constexpr auto kEndLimit = std::chrono::seconds(30);    // to end after Ctrl+C

struct Child {
  pid_t pid = -1;
  fs::path out, err;
};

using vumo_test::ReadFile;

// Starts the program in the data folder with the SDL front end and these settings only.
Child Start(const std::string& name, const vumo_test::Env& env) {
  fs::path dir = vumo_test::ScratchFolder("sdl-" + name);
  Child r;
  r.out = dir / "stdout";
  r.err = dir / "stderr";
  vumo_test::Env settings;
  for (const char* v : {"VUMO_HEADLESS", "VUMO_SCRIPT", "VUMO_REPLAY", "VUMO_CAPTURE", "VUMO_RECORD", "VUMO_SCALE",
                        "VUMO_FULLSCREEN", "VUMO_ASPECT", "VUMO_VERBOSE", "VUMO_SB", "SDL_RENDER_DRIVER", "DISPLAY",
                        "WAYLAND_DISPLAY"})
    settings.emplace_back(v, "");
  settings.emplace_back("SDL_VIDEODRIVER", "dummy");
  settings.emplace_back("SDL_AUDIODRIVER", "dummy");
  settings.insert(settings.end(), env.begin(), env.end());
  r.pid = vumo_test::Spawn({VUMO_TESTPICTURE}, settings, r.out, r.err, VUMO_DATA_DIR);
  return r;
}

// Waits for a whole line starting with prefix on the program's stderr; returns it, or "".
std::string WaitForLine(const Child& r, const std::string& prefix) {
  auto end = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < end) {
    std::string err = ReadFile(r.err);
    for (size_t at = 0, nl; (nl = err.find('\n', at)) != std::string::npos; at = nl + 1)
      if (err.compare(at, prefix.size(), prefix) == 0) return err.substr(at, nl - at);
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(r.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
      return "";  // it ended (and Wait collects it)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return "";
}

TEST(SdlSmoke, OpensItsWindowAndEndsOnCtrlCWithCodeZero) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    const char* window;  // the start of the window line
  };
  const Case cases[] = {
      {"default", {}, "vumo: window 960x720, drawable 960x720, picture 960x720 at 0,0"},
      {"square", {{"VUMO_SCALE", "2"}, {"VUMO_ASPECT", "0"}}, "vumo: window 640x400, drawable 640x400, picture 640x400"},
      {"small", {{"VUMO_SCALE", "1"}}, "vumo: window 320x240, drawable 320x240, picture 320x240 at 0,0, CPU scaling x1,x2"},
      // A driver that shows nothing is taken when it is asked for by name.
      {"offscreen", {{"SDL_VIDEODRIVER", "offscreen"}}, "vumo: window 960x720, drawable 960x720"},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> env = c.env;
    env.emplace_back("VUMO_VERBOSE", "1");
    Child r = Start(c.name, env);
    ASSERT_GT(r.pid, 0);
    std::string line = WaitForLine(r, "vumo: window ");
    EXPECT_EQ(line.rfind(c.window, 0), 0u) << c.name << ": " << line << "\n" << ReadFile(r.err);
    // Let it run a few frames, then Ctrl+C: the machine ends the program the game's way.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(r.pid, SIGINT);
    EXPECT_EQ(vumo_test::Reap(r.pid, kEndLimit), 0) << c.name << "\n" << ReadFile(r.err);
    std::string err = ReadFile(r.err);
    EXPECT_EQ(err.find("vumo: no "), std::string::npos) << err;
    EXPECT_NE(err.find("vumo: audio: dummy"), std::string::npos) << err;
  }
}

TEST(SdlSmoke, BadSettingsAndNoDisplayEndWithOneLine) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    int status;
    const char* line;
  };
  const Case cases[] = {
      {"scale-word", {{"VUMO_SCALE", "big"}}, 2, "vumo: VUMO_SCALE=big: "},
      {"scale-zero", {{"VUMO_SCALE", "0"}}, 2, "vumo: VUMO_SCALE=0: "},
      {"fullscreen", {{"VUMO_FULLSCREEN", "yes"}}, 2, "vumo: VUMO_FULLSCREEN=yes: "},
      {"aspect", {{"VUMO_ASPECT", "2"}}, 2, "vumo: VUMO_ASPECT=2: "},
      {"headless", {{"VUMO_HEADLESS", "maybe"}}, 2, "vumo: VUMO_HEADLESS=maybe: "},
      {"no-display", {{"SDL_VIDEODRIVER", "x11"}}, 1, "vumo: no display: "},
      // As a user meets it: no driver named, so SDL would fall back to one that shows nothing.
      {"display-unset", {{"SDL_VIDEODRIVER", ""}}, 1, "vumo: no display: DISPLAY is not set"},
      {"display-dead", {{"SDL_VIDEODRIVER", ""}, {"DISPLAY", ":4093"}}, 1,
       "vumo: no display: nothing answers at DISPLAY=:4093"},
  };
  for (const Case& c : cases) {
    Child r = Start(c.name, c.env);
    ASSERT_GT(r.pid, 0);
    EXPECT_EQ(vumo_test::Reap(r.pid, kEndLimit), c.status) << c.name;
    std::string err = ReadFile(r.err);
    EXPECT_EQ(err.rfind(c.line, 0), 0u) << c.name << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << ": " << err;
  }
}

}  // namespace
