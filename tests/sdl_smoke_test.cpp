// The SDL front end: its audio ring and drift resampler and its picture geometry and sharp
// scaler (which need no SDL), and smoke runs of the real program on SDL's dummy video and
// audio drivers: it starts, opens its window in mode 13h, and ends on Ctrl+C with code 0;
// bad settings and a missing display (SDL's invisible drivers refused unless asked for by
// name) end it with one line and codes 2 and 1.
// Depends on: platform/sdl/sdl_audio.h, platform/sdl/sdl_video.h (their SDL-free parts), the
// machine's test picture program (VUMO_TESTPICTURE), tests/program_run.h (ReadFile).
// Owns: no globals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_video.h"
#include "tests/program_run.h"

#ifdef VUMO_TEST_SDL_KEYMAP
#include "platform/sdl/sdl_keymap.h"
#endif

namespace fs = std::filesystem;

namespace {

// --- The audio ring and the resampler -------------------------------------------------

TEST(SdlAudioRing, KeepsOrderAcrossTheWrapAndRefusesWhatDoesNotFit) {
  pc::SampleRing ring;
  std::vector<int16_t> in(pc::SampleRing::kCapacity + 100);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>(i * 7);
  EXPECT_EQ(ring.Push(in.data(), in.size()), pc::SampleRing::kCapacity);
  EXPECT_EQ(ring.Available(), pc::SampleRing::kCapacity);
  ring.Consume(pc::SampleRing::kCapacity - 10);
  // The next push wraps around the end of the buffer.
  EXPECT_EQ(ring.Push(in.data() + pc::SampleRing::kCapacity, 100), 100u);
  ASSERT_EQ(ring.Available(), 110u);
  for (size_t i = 0; i < 110; ++i)
    ASSERT_EQ(ring.At(i), in[pc::SampleRing::kCapacity - 10 + i]) << i;
}

// Plays a producer at producer_hz against a 48 kHz device taking 256 samples a callback,
// both in the same simulated time; returns the output and the fills seen at each callback.
struct Simulation {
  std::vector<int16_t> out;
  std::vector<size_t> fills;
};

Simulation Simulate(pc::DriftResampler& r, pc::SampleRing& ring, double producer_hz, double seconds,
                    double (*signal)(double)) {
  constexpr int kFrames = 256;
  constexpr double kProducerStep = 1.0 / 5000;  // the machine's Halts push a few samples each
  Simulation sim;
  double produced_until = 0;
  uint64_t produced = 0;
  std::vector<int16_t> chunk, buf(kFrames);
  for (double t = 0; t < seconds; t += static_cast<double>(kFrames) / 48000) {
    for (; produced_until < t; produced_until += kProducerStep) {
      auto want = static_cast<uint64_t>((produced_until + kProducerStep) * producer_hz);
      chunk.clear();
      for (; produced < want; ++produced) chunk.push_back(static_cast<int16_t>(signal(produced / producer_hz)));
      ring.Push(chunk.data(), chunk.size());
    }
    sim.fills.push_back(ring.Available());
    r.Render(ring, buf.data(), buf.size());
    sim.out.insert(sim.out.end(), buf.begin(), buf.end());
  }
  return sim;
}

double Sine(double t) { return 10000 * std::sin(2 * M_PI * 440 * t); }

TEST(SdlAudioResampler, FollowsADriftingDeviceWithoutUnderrunsAndNearTheTarget) {
  // The device's clock runs 200 ppm fast, then 200 ppm slow, against the host's.
  for (double ppm : {200.0, -200.0}) {
    pc::SampleRing ring;
    pc::DriftResampler r(480, 1920);
    Simulation sim = Simulate(r, ring, 48000 * (1 - ppm * 1e-6), 60, &Sine);
    EXPECT_EQ(r.underruns(), 0u) << ppm;
    EXPECT_EQ(r.skips(), 0u) << ppm;
    // After it settled, the fill stays within 3 ms of the 10 ms target.
    for (size_t i = sim.fills.size() / 2; i < sim.fills.size(); ++i) {
      ASSERT_GT(sim.fills[i], 480u - 144) << ppm << " at " << i;
      ASSERT_LT(sim.fills[i], 480u + 144) << ppm << " at " << i;
    }
    EXPECT_NEAR((r.ratio() - 1) * 1e6, -ppm, 60) << "the ratio matches the drift";
    // Linear interpolation of a 440 Hz tone moves by at most one step of the tone a sample.
    int max_step = 0;
    for (size_t i = sim.out.size() / 2; i + 1 < sim.out.size(); ++i)
      max_step = std::max(max_step, std::abs(sim.out[i + 1] - sim.out[i]));
    EXPECT_LE(max_step, 600) << ppm;
    EXPECT_GE(max_step, 500) << ppm;
  }
}

TEST(SdlAudioResampler, WaitsForTheTargetThenFadesOutWhenTheRingRunsDry) {
  pc::SampleRing ring;
  pc::DriftResampler r(480, 1920);
  std::vector<int16_t> in(600, 20000), out(256);
  ring.Push(in.data(), 400);  // below the target: nothing plays yet
  r.Render(ring, out.data(), out.size());
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
  EXPECT_EQ(ring.Available(), 400u);
  ring.Push(in.data(), 200);
  std::vector<int16_t> all;
  for (int i = 0; i < 6; ++i) {
    r.Render(ring, out.data(), out.size());
    all.insert(all.end(), out.begin(), out.end());
  }
  EXPECT_EQ(r.underruns(), 1u);
  // In and out without a jump: a fade in from silence, the level, then a decay to silence.
  int max_step = 0;
  for (size_t i = 0; i + 1 < all.size(); ++i) max_step = std::max(max_step, std::abs(all[i + 1] - all[i]));
  EXPECT_LE(max_step, 20000 / pc::DriftResampler::kFadeSamples + 2);
  EXPECT_EQ(all[200], 20000);
  EXPECT_LT(std::abs(all.back()), 20000 / 10);
}

TEST(SdlAudioResampler, StartsAtTheTargetAndCutsBackAFillLeftByAStall) {
  pc::SampleRing ring;
  pc::DriftResampler r(480, 1920);
  std::vector<int16_t> in(3000, 100), out(256);
  // More than the target came while it waited to start: it starts from the target.
  ring.Push(in.data(), 700);
  r.Render(ring, out.data(), out.size());
  EXPECT_EQ(r.skips(), 0u);
  EXPECT_NEAR(static_cast<double>(ring.Available()), 480 - 256, 2);
  // Playing, the host stalled and the ring filled past max_fill: cut back to the target.
  ring.Push(in.data(), in.size());
  r.Render(ring, out.data(), out.size());
  EXPECT_EQ(r.skips(), 1u);
  EXPECT_NEAR(static_cast<double>(ring.Available()), 480 - 256, 2);
}

TEST(SdlAudioResampler, FollowsTheDevicesRateMeasuredOnTheHostsClock) {
  // A device taking 4.7% more than 48 kHz, as SDL's dummy driver does,
  // far past what the fill's steering alone follows: with the host's clock given, the ratio
  // becomes the rates' ratio and the ring neither runs dry nor fills once it is measured.
  pc::SampleRing ring;
  pc::DriftResampler r(480, 1920);
  constexpr double kDeviceHz = 50250;
  constexpr int kFrames = 256;
  std::vector<int16_t> chunk, buf(kFrames);
  double produced_until = 0;
  uint64_t produced = 0, underruns_measured = 0;
  for (double t = 0; t < 20; t += kFrames / kDeviceHz) {
    for (; produced_until < t; produced_until += 1.0 / 5000) {
      const auto want = static_cast<uint64_t>((produced_until + 1.0 / 5000) * 48000);
      chunk.assign(want - produced, 1000);
      produced = want;
      ring.Push(chunk.data(), chunk.size());
    }
    if (t > 3 && underruns_measured == 0) underruns_measured = r.underruns();
    r.Render(ring, buf.data(), buf.size(), static_cast<int64_t>(t * 1e9));
  }
  EXPECT_NEAR(r.device_rate(), kDeviceHz, 5);
  EXPECT_NEAR(r.ratio(), 48000 / kDeviceHz, 2e-4);
  EXPECT_EQ(r.underruns(), underruns_measured) << "no underrun once the rate is known";
  EXPECT_EQ(r.skips(), 0u);
}

// --- Picture geometry and the sharp scaler --------------------------------------------

TEST(SdlPicture, FitsAt4To3OrSquarePixelsCentredWithBlackBars) {
  struct Case {
    int w, h;
    bool aspect;
    pc::PictureRect want;
  };
  const Case cases[] = {
      {960, 720, true, {0, 0, 960, 720}},      // the default window
      {1280, 1024, true, {0, 32, 1280, 960}},  // a 5:4 screen: bars above and below
      {1920, 1080, true, {240, 0, 1440, 1080}},
      {960, 600, false, {0, 0, 960, 600}},
      {960, 720, false, {0, 60, 960, 600}},
      {2560, 1600, true, {213, 0, 2133, 1600}},  // HiDPI drawable
  };
  for (const Case& c : cases) {
    pc::PictureRect r = pc::FitPicture(c.w, c.h, c.aspect);
    EXPECT_EQ(r.x, c.want.x) << c.w << "x" << c.h;
    EXPECT_EQ(r.y, c.want.y) << c.w << "x" << c.h;
    EXPECT_EQ(r.w, c.want.w) << c.w << "x" << c.h;
    EXPECT_EQ(r.h, c.want.h) << c.w << "x" << c.h;
  }
}

// A picture of vertical and horizontal stripes: pixel (x, y) is x % 2 + 2 * (y % 2).
struct Stripes {
  std::array<uint8_t, pc::kScreenBytes> picture;
  std::array<uint32_t, 256> lut{};
  Stripes() {
    for (int y = 0; y < pc::kScreenHeight; ++y)
      for (int x = 0; x < pc::kScreenWidth; ++x) picture[y * pc::kScreenWidth + x] = static_cast<uint8_t>(x % 2 + 2 * (y % 2));
    lut[0] = 0x000000;
    lut[1] = 0xFF0000;
    lut[2] = 0x0000FF;
    lut[3] = 0xFFFFFF;
  }
};

std::vector<uint32_t> Scale(const Stripes& s, int w, int h) {
  pc::SharpScaler scaler;
  scaler.Configure(w, h);
  scaler.Expand(s.picture.data(), s.lut.data(), 0, pc::kScreenHeight);
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  scaler.Render(0, h, out.data(), static_cast<size_t>(w));
  return out;
}

TEST(SdlPicture, WholeFactorsGiveExactPixelsAndOthersBlendOnlyAtPixelEdges) {
  Stripes s;
  // 960 x 600 is 3 x 3: every output pixel is its picture pixel.
  std::vector<uint32_t> exact = Scale(s, 960, 600);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 960; ++x)
      ASSERT_EQ(exact[y * 960 + x], s.lut[s.picture[(y / 3) * 320 + x / 3]]) << x << "," << y;
  // 960 x 720: columns exact; rows 3.6 each (an upscale by 4, then a linear fit), so
  // solid rows with at most one mixed row where two picture rows meet.
  std::vector<uint32_t> tall = Scale(s, 960, 720);
  int mixed = 0;
  bool last_mixed = false;
  for (int y = 0; y < 720; ++y) {
    uint32_t px = tall[y * 960 + 3];  // column 1 of the picture: colours 1 and 3 alternate
    bool is_mixed = px != 0xFF0000 && px != 0xFFFFFF;
    if (is_mixed) {
      ++mixed;
      EXPECT_EQ(px & 0xFF0000, 0xFF0000u) << y;  // red stays whole, green and blue are partial
      EXPECT_FALSE(last_mixed) << y;
    }
    last_mixed = is_mixed;
  }
  EXPECT_GT(mixed, 100);  // soft edges where 4 rows become 3.6
  EXPECT_LT(mixed, 200);
  for (int x = 0; x < 960; ++x) ASSERT_EQ(tall[x], s.lut[s.picture[x / 3]]);
}

TEST(SdlPicture, ChangedPictureRowsRedoOnlyTheOutputRowsThatShowThem) {
  pc::SharpScaler scaler;
  scaler.Configure(960, 720);
  int y0, y1;
  scaler.OutputRows(0, 200, &y0, &y1);
  EXPECT_EQ(y0, 0);
  EXPECT_EQ(y1, 720);
  scaler.OutputRows(100, 101, &y0, &y1);  // picture row 100 spans output rows 360..363.6
  EXPECT_LE(y0, 360);
  EXPECT_GE(y0, 359);
  EXPECT_GE(y1, 364);
  EXPECT_LE(y1, 365);
  // A changed row rendered alone matches a full render of the changed picture.
  Stripes s;
  scaler.Expand(s.picture.data(), s.lut.data(), 0, 200);
  s.picture[100 * 320 + 5] = 0;
  scaler.Expand(s.picture.data(), s.lut.data(), 100, 101);
  scaler.OutputRows(100, 101, &y0, &y1);
  std::vector<uint32_t> band(static_cast<size_t>(960) * (y1 - y0));
  scaler.Render(y0, y1, band.data(), 960);
  std::vector<uint32_t> full = Scale(s, 960, 720);
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < 960; ++x) ASSERT_EQ(band[(y - y0) * 960 + x], full[y * 960 + x]) << x << "," << y;
}

#ifdef VUMO_TEST_SDL_KEYMAP
TEST(SdlKeymap, PhysicalKeysGiveTheirSet1Codes) {
  // SDL scancodes are USB HID keyboard usages.
  const std::pair<int, pc::KeyCode> cases[] = {
      {4, 0x1E},                      // A
      {29, 0x2C},                     // Z (on a QWERTZ layout the key says Y: same code)
      {41, 0x01},                     // Escape
      {40, 0x1C},                     // Return
      {88, pc::kExtended | 0x1C},     // keypad Enter
      {84, pc::kExtended | 0x35},     // keypad /
      {57, 0x3A},                     // Caps Lock
      {82, pc::kExtended | 0x48},     // Up
      {81, pc::kExtended | 0x50},     // Down
      {79, pc::kExtended | 0x4D},     // Right
      {100, 0x56},                    // the 102nd key
      {224, 0x1D},                    // left Ctrl
      {228, pc::kExtended | 0x1D},    // right Ctrl
      {230, pc::kExtended | 0x38},    // right Alt
      {227, pc::kExtended | 0x5B},    // left Windows
      {101, pc::kExtended | 0x5D},    // Menu
      {70, pc::kPrintScreenKey},
      {72, pc::kPauseKey},
      {83, 0x45},                     // Num Lock
      {71, 0x46},                     // Scroll Lock
      {95, 0x47},                     // keypad 7
      {99, 0x53},                     // keypad .
      {68, 0x57},                     // F11
      {69, 0x58},                     // F12
      {0, 0}, {129, 0}, {-1, 0}, {100000, 0},  // no PC key
  };
  for (const auto& [scancode, key] : cases) EXPECT_EQ(pc::SdlScancodeToKey(scancode), key) << scancode;
}
#endif

// --- Smoke runs of the program on SDL's dummy drivers ---------------------------------

constexpr auto kStartLimit = std::chrono::seconds(30);  // to open the window
constexpr auto kEndLimit = std::chrono::seconds(30);    // to end after Ctrl+C

struct Child {
  pid_t pid = -1;
  fs::path out, err;
};

using vumo_test::ReadFile;

// Starts the program in the data folder with the SDL front end and these settings only.
Child Start(const std::string& name, const std::vector<std::pair<std::string, std::string>>& env) {
  fs::path dir = fs::path(VUMO_TEST_TMP) / ("sdl-" + name);
  fs::create_directories(dir);
  Child r;
  r.out = dir / "stdout";
  r.err = dir / "stderr";
  r.pid = fork();
  if (r.pid == 0) {
    for (const char* v : {"VUMO_HEADLESS", "VUMO_SCRIPT", "VUMO_REPLAY", "VUMO_CAPTURE", "VUMO_RECORD", "VUMO_SCALE",
                          "VUMO_FULLSCREEN", "VUMO_ASPECT", "VUMO_VERBOSE", "VUMO_SB", "SDL_RENDER_DRIVER", "DISPLAY",
                          "WAYLAND_DISPLAY"})
      unsetenv(v);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Under LeakSanitizer: the D-Bus library that SDL starts for some video drivers keeps its
    // allocations past the program's end (SDL 2.26 does not shut it down); nothing of ours.
    std::string lsan = std::getenv("LSAN_OPTIONS") ? std::getenv("LSAN_OPTIONS") : "";
    const fs::path supp = dir / "lsan.supp";
    std::ofstream(supp) << "leak:libdbus-1.so\n";
    setenv("LSAN_OPTIONS", (lsan + (lsan.empty() ? "" : ":") + "print_suppressions=0:suppressions=" + supp.string()).c_str(), 1);
    for (const auto& [k, v] : env) {
      if (v.empty()) {
        unsetenv(k.c_str());
      } else {
        setenv(k.c_str(), v.c_str(), 1);
      }
    }
    if (chdir(VUMO_DATA_DIR) != 0 || !freopen("/dev/null", "r", stdin) || !freopen(r.out.c_str(), "w", stdout) ||
        !freopen(r.err.c_str(), "w", stderr))
      _exit(127);
    alarm(120);  // a run that hangs ends here at the latest
    execl(VUMO_TESTPICTURE, VUMO_TESTPICTURE, static_cast<char*>(nullptr));
    _exit(127);
  }
  return r;
}

// The exit status (or -signal) once the program ended, or -1000 when it did not in time.
int Wait(pid_t pid, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  int st = 0;
  while (std::chrono::steady_clock::now() < end) {
    pid_t got = waitpid(pid, &st, WNOHANG);
    if (got == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &st, 0);
  return -1000;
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
    EXPECT_EQ(Wait(r.pid, kEndLimit), 0) << c.name << "\n" << ReadFile(r.err);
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
    EXPECT_EQ(Wait(r.pid, kEndLimit), c.status) << c.name;
    std::string err = ReadFile(r.err);
    EXPECT_EQ(err.rfind(c.line, 0), 0u) << c.name << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << ": " << err;
  }
}

}  // namespace
