// The program's command line, run for real: the help and the version, bad options and values
// (one line, code 2, nothing started), and each option doing what its VUMO_* setting does,
// over the environment's: the window's size and full screen, headless, a recording written
// and replayed, this run's sound output (heard, and left out of vumo!.cfg unless chosen in
// the menus), less flashing (the flickering happy men of a golden run drawn steady).
// Depends on: the program (VUMO_BINARY) and its version (VUMO_VERSION_TEXT), tests/xvfb.h
// (Spawn, Reap), tests/program_run.h (scratch folders, files, screenshots), the golden
// multi-ball recording (VUMO_GOLDEN_DIR).
// Owns: no globals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/program_run.h"
#include "tests/xvfb.h"

namespace fs = std::filesystem;

namespace {

using vumo_test::Env;
using vumo_test::ReadFile;
using vumo_test::WriteFile;

constexpr auto kLimit = std::chrono::seconds(60);  // a hang guard: every run here takes well under a second
constexpr const char* kHint = " (vumo --help lists the options)";

struct Outcome {
  int status = 0;
  std::string out, err;
  std::string FirstLine() const {
    const std::string& s = out.empty() ? err : out;
    return s.substr(0, s.find('\n'));
  }
};

// The environment of a run: none of the game's settings, no display, then env.
Env Settings(const Env& env) {
  Env all;
  for (const char* v : {"VUMO_HEADLESS", "VUMO_SCRIPT", "VUMO_REPLAY", "VUMO_CAPTURE", "VUMO_RECORD", "VUMO_SCALE",
                        "VUMO_FULLSCREEN", "VUMO_ASPECT", "VUMO_VERBOSE", "VUMO_SB", "VUMO_SOUND", "VUMO_BIOS_TICKS",
                        "VUMO_REALTIME", "VUMO_REDUCE_FLASHING", "BLASTER", "DISPLAY", "WAYLAND_DISPLAY",
                        "SDL_VIDEODRIVER"})
    all.emplace_back(v, "");
  all.insert(all.end(), env.begin(), env.end());
  return all;
}

pid_t Start(const fs::path& dir, const std::vector<std::string>& args, const Env& env) {
  std::vector<std::string> argv{VUMO_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return vumo_test::Spawn(argv, Settings(env), dir / ".stdout", dir / ".stderr", dir);
}

Outcome Finish(pid_t pid, const fs::path& dir) {
  Outcome r;
  r.status = vumo_test::Reap(pid, kLimit);
  r.out = ReadFile(dir / ".stdout");
  r.err = ReadFile(dir / ".stderr");
  return r;
}

Outcome Play(const fs::path& dir, const std::vector<std::string>& args, const Env& env = {}) {
  return Finish(Start(dir, args, env), dir);
}

fs::path Scratch(const std::string& name) { return vumo_test::Scratch("cmdline-", name); }

// The loudest sample of the capture's sound.wav (16-bit mono after a 44-byte header) between
// two times.
int Peak(const fs::path& wav, int from_ms, int to_ms) {
  const std::string d = ReadFile(wav);
  if (d.size() < 44) return -1;
  const long rate = static_cast<uint8_t>(d[24]) | static_cast<uint8_t>(d[25]) << 8 | static_cast<uint8_t>(d[26]) << 16;
  int peak = 0;
  for (size_t i = 44 + 2 * static_cast<size_t>(from_ms * rate / 1000);
       i + 1 < d.size() && i < 44 + 2 * static_cast<size_t>(to_ms * rate / 1000); i += 2)
    peak = std::max(peak, std::abs(int{static_cast<int16_t>(static_cast<uint8_t>(d[i]) | static_cast<uint8_t>(d[i + 1]) << 8)}));
  return peak;
}

TEST(CommandLine, HelpVersionAndRefusals) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string first;  // the first line of stdout, or of stderr when stdout is empty
    Env env = {};
  };
  const std::string version = std::string("vumo ") + VUMO_VERSION_TEXT;
  const Case cases[] = {
      {{"--help"}, 0, "Usage: vumo [OPTION]..."},
      {{"-h"}, 0, "Usage: vumo [OPTION]..."},
      {{"--version"}, 0, version},
      {{"--version", "--bogus"}, 0, version},  // read in order: the version ends it
      {{"--bogus"}, 2, std::string("vumo: --bogus: no such option") + kHint},
      {{"-x"}, 2, std::string("vumo: -x: no such option") + kHint},
      {{"play"}, 2, std::string("vumo: play: not an option") + kHint},
      {{"--scale", "0"}, 2, std::string("vumo: --scale 0: takes a whole number from 1 to 16") + kHint},
      {{"--scale=17"}, 2, std::string("vumo: --scale 17: takes a whole number from 1 to 16") + kHint},
      {{"--scale", "+4"}, 2, std::string("vumo: --scale +4: takes a whole number from 1 to 16") + kHint},
      {{"--scale"}, 2, std::string("vumo: --scale: no N given") + kHint},
      {{"--scale="}, 2, std::string("vumo: --scale: no N given") + kHint},
      {{"--sound", "loud"}, 2, std::string("vumo: --sound loud: takes none, speaker or sb") + kHint},
      {{"--sound", "SB"}, 2, std::string("vumo: --sound SB: takes none, speaker or sb") + kHint},
      {{"--record", " a.rec"}, 2,
       std::string("vumo: --record  a.rec: takes a file or folder name, with no blanks at either end") + kHint},
      {{"--replay"}, 2, std::string("vumo: --replay: no FILE given") + kHint},
      {{"--headless=1"}, 2, std::string("vumo: --headless=1: --headless takes no value") + kHint},
      {{"--fullscreen", "--help"}, 0, "Usage: vumo [OPTION]..."},
      {{"--host", "0"}, 2, std::string("vumo: --host 0: takes a whole number from 1 to 65535") + kHint},
      {{"--host=7451x"}, 2, std::string("vumo: --host 7451x: takes a whole number from 1 to 65535") + kHint},
      {{"--join"}, 2, std::string("vumo: --join: no HOST[:PORT] given") + kHint},
      {{"--join", "a b:1"}, 2,
       std::string("vumo: --join a b:1: takes HOST or HOST:PORT (a name or address, a port from 1 to 65535)") + kHint},
      {{"--relay", "relay:0"}, 2,
       std::string("vumo: --relay relay:0: takes the relay's HOST or HOST:PORT (a name or address, a port from 1 to "
                   "65535)") + kHint},
      // The game's own settings, by the rule of every setting.
      {{}, 2, "vumo: VUMO_SOUND=loud: takes none, speaker or sb", {{"VUMO_SOUND", "loud"}}},
      {{}, 2, "vumo: VUMO_REDUCE_FLASHING=yes: takes 0 or 1", {{"VUMO_REDUCE_FLASHING", "yes"}}},
      // A bad option after good ones: still nothing starts (the recording is not begun).
      {{"--headless", "--record", "new.rec", "--scale", "x"}, 2,
       std::string("vumo: --scale x: takes a whole number from 1 to 16") + kHint},
  };
  const fs::path dir = Scratch("refusals");
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    Outcome r = Play(dir, c.args, c.env);
    EXPECT_EQ(r.status, c.status) << line << r.err;
    EXPECT_EQ(r.FirstLine(), c.first) << line;
    if (c.status == 2) {
      EXPECT_EQ(r.out, "") << line;
      EXPECT_EQ(r.err, c.first + "\n") << line << ": one line, and nothing started";
    } else {
      EXPECT_EQ(r.err, "") << line;
    }
    EXPECT_FALSE(fs::exists(dir / "new.rec")) << line;
  }
}

TEST(CommandLine, HelpHasALineForEveryOptionAndSaysWhereTheSettingsLive) {
  Outcome r = Play(Scratch("help"), {"--help"});
  ASSERT_EQ(r.status, 0);
  struct Line {
    const char* option;
    const char* setting;
  };
  for (const Line& l : {Line{"--fullscreen ", "(VUMO_FULLSCREEN=1)"}, Line{"--window ", "(VUMO_FULLSCREEN=0)"},
                        Line{"--scale N ", "(VUMO_SCALE=N)"}, Line{"--headless ", "(VUMO_HEADLESS=1)"},
                        Line{"--record FILE ", "(VUMO_RECORD=FILE)"}, Line{"--replay FILE ", "(VUMO_REPLAY=FILE)"},
                        Line{"--sound OUT ", "(VUMO_SOUND=OUT)"},
                        Line{"--reduce-flashing ", "(VUMO_REDUCE_FLASHING=1)"},
                        Line{"--host [PORT] ", "(VUMO_HOST=[PORT])"}, Line{"--join HOST[:PORT] ", "(VUMO_JOIN=HOST[:PORT])"},
                        Line{"--watch HOST[:PORT] ", "(VUMO_WATCH=HOST[:PORT])"},
                        Line{"--relay ADDRESS ", "(VUMO_RELAY=ADDRESS)"},
                        Line{"--help ", ""},
                        Line{"--version ", ""}}) {
    const size_t at = r.out.find(std::string("\n  ") + l.option);
    ASSERT_NE(at, std::string::npos) << l.option << "\n" << r.out;
    const std::string line = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
    EXPECT_NE(line.find(l.setting), std::string::npos) << line;
  }
  EXPECT_NE(r.out.find("vumo!.cfg"), std::string::npos);
  EXPECT_NE(r.out.find("~/.local/share/vumo"), std::string::npos);
}

// The window's settings are the SDL front end's: on SDL's offscreen driver its verbose line
// says which window it made; an option over a bad value of the environment's setting.
TEST(CommandLine, WindowOptionsWinOverTheEnvironment) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Env env;
    const char* window;  // the start of the window line
  };
  const Case cases[] = {
      {"scale", {"--scale", "2"}, {{"VUMO_SCALE", "big"}}, "vumo: window 640x480, "},
      {"scale-equals", {"--scale=1"}, {{"VUMO_SCALE", "4"}}, "vumo: window 320x240, "},
      {"fullscreen", {"--fullscreen"}, {{"VUMO_FULLSCREEN", "0"}}, "vumo: window 1024x768 full screen,"},
      {"window", {"--window"}, {{"VUMO_FULLSCREEN", "1"}}, "vumo: window 960x720, "},
      {"last-wins", {"--window", "--scale", "5", "--fullscreen", "--scale", "1", "--window"}, {},
       "vumo: window 320x240, "},
  };
  for (const Case& c : cases) {
    const fs::path dir = Scratch(c.name);
    Env env = c.env;
    env.insert(env.end(), {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"VUMO_VERBOSE", "1"}});
    const pid_t pid = Start(dir, c.args, env);
    ASSERT_GT(pid, 0);
    std::string line;
    vumo_test::WaitFor(
        [&] {
          const std::string err = ReadFile(dir / ".stderr");
          const size_t at = err.find("vumo: window ");
          if (at != std::string::npos && err.find('\n', at) != std::string::npos)
            line = err.substr(at, err.find('\n', at) - at);
          siginfo_t info{};
          const bool ended = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
          return !line.empty() || ended;
        },
        kLimit);
    kill(pid, SIGTERM);
    Outcome r = Finish(pid, dir);
    EXPECT_EQ(line.rfind(c.window, 0), 0u) << c.name << ": " << line << "\n" << r.err;
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
  }
}

// Headless, and a recording made and replayed, each by its option over the environment's.
TEST(CommandLine, HeadlessRecordAndReplayWinOverTheEnvironment) {
  const fs::path dir = Scratch("record");
  WriteFile(dir / "keys.txt", "300 tap DOWN\n600 tap UP\n1000 end\n");
  const std::string script = (dir / "keys.txt").string();

  // Without --headless the environment's bad value is refused; with it, it is not read.
  Outcome refused = Play(dir, {}, {{"VUMO_HEADLESS", "yes"}, {"VUMO_SCRIPT", script}});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "vumo: VUMO_HEADLESS=yes: takes 0 or 1\n");

  Outcome recorded = Play(dir, {"--headless", "--record", "mine.rec"},
                      {{"VUMO_HEADLESS", "yes"}, {"VUMO_SCRIPT", script}, {"VUMO_RECORD", "theirs.rec"}});
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  const std::string rec = ReadFile(dir / "mine.rec");
  EXPECT_EQ(rec.rfind("VUMO! recording", 0), 0u) << rec;
  EXPECT_NE(rec.find(" key down "), std::string::npos) << rec;
  EXPECT_FALSE(fs::exists(dir / "theirs.rec"));

  // The replay makes the run headless by itself, as VUMO_REPLAY does: no display is needed;
  // the environment's replay, which is not a recording, is not read.
  WriteFile(dir / "other.rec", "not a recording\n");
  Outcome replayed = Play(dir, {"--replay", "mine.rec"}, {{"VUMO_REPLAY", "other.rec"}});
  EXPECT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_EQ(replayed.err, "");
  Outcome theirs = Play(dir, {}, {{"VUMO_REPLAY", "other.rec"}});
  EXPECT_EQ(theirs.status, 2) << "the environment's replay, when no option is given";
}

// Each of the three sound outputs for this run: heard or not as the highlight moves (the
// Sound Blaster's tick, effect 9), and vumo!.cfg keeping its own output unless the player
// chose one in the options menu.
TEST(CommandLine, SoundForThisRunIsHeardAndNotKeptUnlessChosenInTheMenus) {
  constexpr char kExit[] = "100 tap UP\n200 tap ENTER\n";  // "EXIT", from the highlight's move
  // "OPTIONS", Enter on the sound line (no sound, then the PC speaker), "DONE", "EXIT".
  constexpr char kChoose[] = "100 tap DOWN\n200 tap ENTER\n300 tap ENTER\n400 tap UP\n500 tap ENTER\n600 tap ENTER\n";
  struct Case {
    const char* name;
    char recorded;  // the file's sound output: 0 none, 1 speaker, 2 Sound Blaster
    std::vector<std::string> args;
    Env env;
    const char* script;
    bool heard;  // the card's tick at 100 ms
    char kept;   // the file's sound output after EXIT
  };
  const Case cases[] = {
      {"as-recorded", 2, {}, {}, kExit, true, 2},
      {"none-over-sb", 2, {"--sound", "none"}, {}, kExit, false, 2},
      {"sb-over-none", 0, {"--sound", "sb"}, {}, kExit, true, 0},
      {"speaker-over-sb", 2, {"--sound=speaker"}, {}, kExit, false, 2},
      {"setting", 0, {}, {{"VUMO_SOUND", "sb"}}, kExit, true, 0},
      {"option-over-setting", 0, {"--sound", "none"}, {{"VUMO_SOUND", "sb"}}, kExit, false, 0},
      {"chosen-in-menus", 2, {"--sound", "none"}, {}, kChoose, false, 1},
  };
  for (const Case& c : cases) {
    const fs::path dir = Scratch(std::string("sound-") + c.name);
    std::string cfg = ReadFile(dir / "vumo!.cfg");
    ASSERT_EQ(cfg.size(), 20u);
    cfg[16] = c.recorded;
    WriteFile(dir / "vumo!.cfg", cfg);
    WriteFile(dir / "keys.txt", c.script);
    Env env = c.env;
    env.insert(env.end(), {{"VUMO_SCRIPT", (dir / "keys.txt").string()}, {"VUMO_CAPTURE", dir.string()}});
    Outcome r = Play(dir, c.args, env);
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r.err;
    const int peak = Peak(dir / "sound.wav", 100, 200);
    ASSERT_GE(peak, 0) << c.name;
    EXPECT_EQ(peak > 1000, c.heard) << c.name << ": " << peak;
    const std::string after = ReadFile(dir / "vumo!.cfg");
    ASSERT_EQ(after.size(), 20u) << c.name;
    EXPECT_EQ(after[16], c.kept) << c.name;
    cfg[16] = c.kept;
    EXPECT_EQ(after, cfg) << c.name << ": nothing else changed";
  }
}

// --reduce-flashing reaches the game: the golden multi-ball's run, replayed with and without
// it, shows the happy men near the end of their stay in every picture with it, and in four
// frames of eight without (black where they are hidden).
TEST(CommandLine, ReduceFlashingDrawsTheFlickeringMenSteady) {
  constexpr int kFirst = 157850, kLast = 158400, kEvery = 10;  // ms: the men flicker here
  std::string shots;
  for (int t = kFirst; t <= kLast; t += kEvery) shots += std::to_string(t) + " shot s" + std::to_string(t) + ".png\n";
  const std::string rec = (fs::path(VUMO_GOLDEN_DIR) / "multiball.rec").string();
  fs::path dirs[2];
  for (int less = 0; less < 2; ++less) {
    dirs[less] = Scratch(less ? "flashing-less" : "flashing-as-was");
    WriteFile(dirs[less] / "shots.txt", shots);
    std::vector<std::string> args{"--replay", rec};
    if (less) args.push_back("--reduce-flashing");
    Outcome r = Play(dirs[less], args, {{"VUMO_SCRIPT", (dirs[less] / "shots.txt").string()},
                                        {"VUMO_CAPTURE", dirs[less].string()}});
    // The fade costs other bus time than the flicker the run was recorded with: past the
    // men the replay goes its own way, and says so.
    ASSERT_EQ(r.status, less ? 3 : 0) << r.err;
    if (less) {
      EXPECT_EQ(r.err.rfind("vumo: warning: the replay diverged: ", 0), 0u) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
  int hidden = 0;
  for (int t = kFirst; t <= kLast; t += kEvery) {
    const std::string name = "s" + std::to_string(t) + ".png";
    const vumo_test::Picture was = vumo_test::ReadPng(dirs[0] / name), less = vumo_test::ReadPng(dirs[1] / name);
    ASSERT_TRUE(was.ok && less.ok) << name;
    int differ = 0, notBlack = 0;
    for (int y = 0; y < vumo_test::kShotHeight; ++y)
      for (int x = 0; x < vumo_test::kShotWidth; ++x)
        if (was.at(x, y) != less.at(x, y)) {
          ++differ;
          notBlack += was.at(x, y) != vumo_test::Rgb{0, 0, 0};
        }
    EXPECT_EQ(notBlack, 0) << name << ": only what the flicker hid differs";
    hidden += differ > 0;
  }
  EXPECT_GT(hidden, 10) << "the men were hidden in some pictures without the setting";
}

}  // namespace
