// End-to-end runs of the real program on the headless front end: key scripts in, and its
// pictures, sound, output, exit status and recordings out; runs ended by a signal, killed
// or crashed (the SDL front end too, on SDL's dummy drivers), and replays of what they left.
// Depends on: the machine's test picture program (VUMO_TESTPICTURE), the game (VUMO_BINARY) and
// a recording of it in tests/golden (VUMO_GOLDEN_DIR), tests/program_run.h (the runs and
// reading screenshots back), platform/mixer.h, platform/recording.h, POSIX signals.
// Owns: no globals.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <ostream>
#include <thread>

#include "platform/mixer.h"
#include "platform/recording.h"
#include "tests/program_run.h"

namespace fs = std::filesystem;

namespace {

using vumo_test::Picture;
using vumo_test::ReadFile;
using vumo_test::Result;
using vumo_test::WriteFile;

fs::path Scratch(const std::string& name) { return vumo_test::Scratch("e2e-", name); }

// Runs the test picture program with a key script written to dir/keys.txt.
Result RunScript(const fs::path& dir, const std::string& script, vumo_test::Env env = {}) {
  return vumo_test::RunScript(VUMO_TESTPICTURE, dir, script, std::move(env));
}

// Reads a screenshot back, checking it is a colour picture of the whole screen.
Picture ReadPng(const fs::path& p) {
  Picture pic = vumo_test::ReadPng(p);
  if (pic.opened) {
    EXPECT_EQ(pic.width, static_cast<png_uint_32>(vumo_test::kShotWidth));
    EXPECT_EQ(pic.height, static_cast<png_uint_32>(vumo_test::kShotHeight));
    EXPECT_EQ(pic.format & PNG_FORMAT_FLAG_COLOR, PNG_FORMAT_FLAG_COLOR);
  }
  return pic;
}

struct Wav {
  int rate = 0;
  std::vector<int16_t> samples;
  bool ok = false;
};

uint32_t Le(const std::string& d, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(d[at + i]);
  return v;
}

Wav ReadWav(const fs::path& p) {
  Wav w;
  std::string d = ReadFile(p);
  if (d.size() < 44 || d.compare(0, 4, "RIFF") != 0 || d.compare(8, 8, "WAVEfmt ") != 0 ||
      d.compare(36, 4, "data") != 0)
    return w;
  EXPECT_EQ(Le(d, 4, 4), d.size() - 8);
  EXPECT_EQ(Le(d, 16, 4), 16u);   // fmt chunk
  EXPECT_EQ(Le(d, 20, 2), 1u);    // PCM
  EXPECT_EQ(Le(d, 22, 2), 1u);    // mono
  EXPECT_EQ(Le(d, 34, 2), 16u);   // bits
  w.rate = static_cast<int>(Le(d, 24, 4));
  EXPECT_EQ(Le(d, 28, 4), static_cast<uint32_t>(w.rate) * 2);
  EXPECT_EQ(Le(d, 40, 4), d.size() - 44);
  for (size_t i = 44; i + 1 < d.size(); i += 2) w.samples.push_back(static_cast<int16_t>(Le(d, i, 2)));
  w.ok = true;
  return w;
}

int Loudest(const Wav& w, int from_ms, int to_ms) {
  int peak = 0;
  size_t a = static_cast<size_t>(from_ms) * w.rate / 1000, b = static_cast<size_t>(to_ms) * w.rate / 1000;
  for (size_t i = a; i < b && i < w.samples.size(); ++i) peak = std::max(peak, std::abs(int{w.samples[i]}));
  return peak;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The test picture's moving bar starts at x 1 and moves 3 pixels a frame. A frame is 100
// ticks of the 5013 Hz timer (19.947 ms), the first drawn as the timer starts, about 1 ms
// after power-on; the shots fall well inside frames 25 and 50.
constexpr int kBarAt510 = 1 + 3 * 25;
constexpr int kBarAt1010 = 1 + 3 * 50;

TEST(HeadlessRun, ShowsTheTestPictureAndEscEndsIt) {
  fs::path dir = Scratch("picture");
  Result r = RunScript(dir, "510 shot early.png\n1010 shot late.png\n1200 tap ESC\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "VUMO! test picture ended.")) << r.out;
  EXPECT_EQ(r.err, "");
  // Without a capture folder pictures go to the current folder, and no sound is kept.
  EXPECT_FALSE(fs::exists(dir / "sound.wav"));
  Picture early = ReadPng(dir / "early.png"), late = ReadPng(dir / "late.png");
  ASSERT_TRUE(early.ok);
  ASSERT_TRUE(late.ok);

  struct Probe {
    int x, y;
    std::array<int, 3> rgb;
  };
  const Probe probes[] = {
      {0, 0, {255, 255, 255}},      // the white frame
      {319, 100, {255, 255, 255}},
      {160, 199, {255, 255, 255}},
      {160, 5, {65, 65, 65}},       // grey bar, step 16: 6-bit 16 as 8-bit
      {315, 30, {255, 0, 0}},       // the ends of the red, yellow, blue and white ramps
      {315, 70, {255, 255, 0}},
      {315, 90, {0, 0, 255}},
      {315, 150, {255, 255, 255}},
      {105, 50, {0, 81, 0}},        // green, step 10: 6-bit 20
      {160, 165, {0, 0, 0}},        // the black band under the bars
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(testing::Message() << "at " << p.x << "," << p.y);
    EXPECT_EQ(early.at(p.x, p.y), p.rgb);
    EXPECT_EQ(late.at(p.x, p.y), p.rgb);
  }
  const std::array<int, 3> white{255, 255, 255}, black{0, 0, 0};
  for (auto [pic, bar] : {std::pair<const Picture*, int>{&early, kBarAt510}, {&late, kBarAt1010}}) {
    SCOPED_TRACE(bar);
    for (int y : {170, 189}) {
      EXPECT_EQ(pic->at(bar - 1, y), black);
      EXPECT_EQ(pic->at(bar, y), white);
      EXPECT_EQ(pic->at(bar + 17, y), white);
      EXPECT_EQ(pic->at(bar + 18, y), black);
    }
    EXPECT_EQ(pic->at(bar, 169), black);
    EXPECT_EQ(pic->at(bar, 190), black);
  }
}

TEST(HeadlessRun, ScriptThatRunsOutEndsTheProgramWithStatus3) {
  fs::path dir = Scratch("runs-out");
  Result r = RunScript(dir, "200 shot only.png   # nothing ends the picture\n");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "vumo: script ran out at 200 ms\n");
  // Ended the way a closed window ends it: through the program's own break path.
  EXPECT_TRUE(Has(r.out, "VUMO! test picture ended.")) << r.out;
  EXPECT_TRUE(fs::exists(dir / "only.png"));
}

TEST(HeadlessRun, EndLineEndsTheRunLikeAClosedWindow) {
  fs::path dir = Scratch("end");
  Result r = RunScript(dir, "100 tap SPACE\n300 end\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "VUMO! test picture ended.")) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST(HeadlessRun, BadSettingsStopItBeforeTheProgramStarts) {
  fs::path dir = Scratch("bad-settings");
  WriteFile(dir / "a-file", "not a folder\n");
  WriteFile(dir / "not-a-recording.txt", "100 tap ESC\n");
  struct Case {
    const char* what;
    std::string script;
    std::vector<std::pair<std::string, std::string>> env;
    std::string message;
  };
  const std::string keys = (dir / "keys.txt").string();
  const Case cases[] = {
      {"bad script line", "# keys\n100 tap ESC\n200 press NOKEY\n", {}, "vumo: " + keys + ":3: "},
      {"times backwards", "500 tap A\n100 tap B\n", {}, keys + ":2: "},
      {"missing capture folder", "100 tap ESC\n", {{"VUMO_CAPTURE", (dir / "no/such").string()}},
       "vumo: cannot write to capture folder " + (dir / "no/such").string()},
      {"capture folder under a file", "100 tap ESC\n", {{"VUMO_CAPTURE", (dir / "a-file/sub").string()}},
       "vumo: cannot write to capture folder " + (dir / "a-file/sub").string()},
      {"BIOS ticks not decimal", "100 tap ESC\n", {{"VUMO_BIOS_TICKS", "12x"}}, "VUMO_BIOS_TICKS"},
      {"BIOS ticks past midnight", "100 tap ESC\n", {{"VUMO_BIOS_TICKS", "1573040"}}, "VUMO_BIOS_TICKS"},
      {"not a recording", "100 tap ESC\n", {{"VUMO_REPLAY", (dir / "not-a-recording.txt").string()}},
       "not-a-recording.txt:1: "},
      // Every setting by one rule: strict 0/1, numbers without blanks.
      {"realtime not 0 or 1", "100 tap ESC\n", {{"VUMO_REALTIME", "abc"}}, "vumo: VUMO_REALTIME=abc: takes 0 or 1\n"},
      {"BIOS ticks with a blank", "100 tap ESC\n", {{"VUMO_BIOS_TICKS", " 5"}},
       "vumo: VUMO_BIOS_TICKS= 5: takes a whole number from 0 to 1573039, with no blanks\n"},
      {"card port not hex", "100 tap ESC\n", {{"VUMO_SB", "22O"}},
       "vumo: VUMO_SB=22O: takes a port in hex from 100 to FFF0, or none\n"},
      // A recording never goes over a file that is not one, nor through a link.
      {"recording over the sprite file", "100 tap ESC\n", {{"VUMO_RECORD", "vumo.spr"}},
       "vumo: cannot record to vumo.spr: it is there and is not a recording, so it is left as it is\n"},
      {"recording through a link", "100 tap ESC\n", {{"VUMO_RECORD", "link.rec"}},
       "vumo: cannot record to link.rec: it is a symbolic link, which is not followed\n"},
  };
  fs::create_symlink("vumo.pal", dir / "link.rec");
  const std::string sprites = ReadFile(dir / "vumo.spr"), palette = ReadFile(dir / "vumo.pal");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result r = RunScript(dir, c.script, c.env);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");  // the program never printed its banner
    EXPECT_TRUE(Has(r.err, c.message)) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_EQ(ReadFile(dir / "vumo.spr"), sprites);
  EXPECT_EQ(ReadFile(dir / "vumo.pal"), palette);
}

// The window's settings by the same rule, on SDL's dummy drivers.
TEST(HeadlessRun, WindowSettingsByTheSameRule) {
  fs::path dir = Scratch("sdl-settings");
  struct Case {
    const char* name;
    const char* value;
    const char* message;
  };
  const Case cases[] = {
      {"VUMO_SCALE", " 3", "vumo: VUMO_SCALE= 3: takes a whole number from 1 to 16, with no blanks\n"},
      {"VUMO_SCALE", "3 ", "vumo: VUMO_SCALE=3 : takes a whole number from 1 to 16, with no blanks\n"},
      {"VUMO_VERBOSE", "yes", "vumo: VUMO_VERBOSE=yes: takes 0 or 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string("=") + c.value);
    Result r = vumo_test::Run(VUMO_TESTPICTURE, dir,
                              {{"VUMO_HEADLESS", "0"}, {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"},
                               {c.name, c.value}});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.message);
  }
}

// An empty setting is its default, for every setting: this run is the plain one.
TEST(HeadlessRun, EmptySettingsMeanTheirDefaults) {
  fs::path dir = Scratch("empty-settings");
  Result r = RunScript(dir, "300 end\n",
                       {{"VUMO_SB", ""}, {"VUMO_CAPTURE", ""}, {"VUMO_BIOS_TICKS", ""}, {"VUMO_REALTIME", ""},
                        {"VUMO_RECORD", ""}, {"VUMO_REPLAY", ""}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fs::exists(dir / "sound.wav"));
}

TEST(HeadlessRun, CapturesTheBeepOfAKeyAndRunsAreRepeatable) {
  fs::path dir = Scratch("capture");
  const std::string script = "300 tap SPACE\n700 shot after.png\n900 tap ESC\n";
  std::string png[2], wav[2];
  for (int i = 0; i < 2; ++i) {
    fs::path cap = dir / ("cap" + std::to_string(i));
    fs::create_directories(cap);
    Result r = RunScript(dir, script, {{"VUMO_CAPTURE", cap.string()}});
    EXPECT_EQ(r.status, 0) << r.err;
    png[i] = ReadFile(cap / "after.png");
    wav[i] = ReadFile(cap / "sound.wav");
  }
  EXPECT_FALSE(fs::exists(dir / "after.png"));  // the capture folder took it
  ASSERT_FALSE(png[0].empty());
  EXPECT_TRUE(png[0] == png[1]) << "two runs gave different pictures";
  EXPECT_TRUE(wav[0] == wav[1]) << "two runs gave different sound";

  Wav w = ReadWav(dir / "cap0" / "sound.wav");
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.rate, pc::Mixer::kDefaultRate);
  // The whole run is there, to the Esc at 900 ms and a little after.
  EXPECT_GE(w.samples.size(), static_cast<size_t>(w.rate) * 900 / 1000);
  EXPECT_LT(w.samples.size(), static_cast<size_t>(w.rate) * 1000 / 1000);
  // Silence until the key; the program answers within a frame with its beep and chirp.
  EXPECT_LT(Loudest(w, 0, 299), 64);
  EXPECT_GT(Loudest(w, 300, 360), 4000);
}

TEST(HeadlessRun, RealClockPacesTheRun) {
  fs::path dir = Scratch("realtime");
  auto start = std::chrono::steady_clock::now();
  Result r = RunScript(dir, "300 end\n", {{"VUMO_REALTIME", "1"}});
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.status, 0) << r.err;
  // Machine time cannot get ahead of the host's: 300 ms of it take at least 300 ms.
  EXPECT_GE(elapsed, std::chrono::milliseconds(300));
}

TEST(HeadlessRun, RecordingReplaysToTheSamePicturesAndSound) {
  fs::path dir = Scratch("replay");
  const std::string shots = "800 shot s1.png\n1300 shot s2.png\n";
  for (const char* f : {"live", "replay", "idle"}) fs::create_directories(dir / f);
  const std::string rec = (dir / "run.rec").string();

  // The keys shift the moving bar: each beep holds the frame loop for 250 ticks.
  Result live = RunScript(dir, "250 tap SPACE\n600 tap A\n" + shots + "1500 tap ESC\n",
                          {{"VUMO_RECORD", rec}, {"VUMO_CAPTURE", (dir / "live").string()}});
  ASSERT_EQ(live.status, 0) << live.err;
  std::string log = ReadFile(rec);
  EXPECT_EQ(log.rfind("VUMO! recording 2\nbios-ticks 1000000\nsb-port 220\n", 0), 0u) << log;
  EXPECT_TRUE(Has(log, " key down 39\n")) << log;

  Result replay = RunScript(dir, shots, {{"VUMO_REPLAY", rec}, {"VUMO_CAPTURE", (dir / "replay").string()}});
  EXPECT_EQ(replay.status, 0) << replay.err;  // the recorded Esc ended it
  EXPECT_EQ(replay.err, "");                  // no divergence reported
  Result idle = RunScript(dir, shots, {{"VUMO_CAPTURE", (dir / "idle").string()}});
  EXPECT_EQ(idle.status, 3);

  for (const char* f : {"s1.png", "s2.png", "sound.wav"}) {
    SCOPED_TRACE(f);
    std::string a = ReadFile(dir / "live" / f);
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == ReadFile(dir / "replay" / f));
    EXPECT_FALSE(a == ReadFile(dir / "idle" / f));  // so the replay did carry the keys
  }
}

// A replay that cannot start as its run did, or meets an input at a Halt it never reaches,
// says so and ends, rather than playing on unwarned or for ever.
TEST(HeadlessRun, ReplayThatCannotMatchItsRunSaysSoAndEnds) {
  fs::path dir = Scratch("unmatched-replay");
  const std::string rec = (dir / "run.rec").string(), odd = (dir / "odd.rec").string();
  Result live = RunScript(dir, "250 tap SPACE\n600 tap A\n900 tap ESC\n", {{"VUMO_RECORD", rec}});
  ASSERT_EQ(live.status, 0) << live.err;
  const std::string whole = ReadFile(rec);

  // Another clock or card asked for: the recording's start is taken, and the setting named.
  struct Row {
    const char* setting;
    const char* value;
    const char* said;  // "" when nothing is to be said
  };
  const Row rows[] = {
      {"VUMO_BIOS_TICKS", "5", "vumo: the replay starts with its recording's BIOS clock, 1000000 ticks, not "
                               "VUMO_BIOS_TICKS=5: its run cannot be matched from another start\n"},
      {"VUMO_BIOS_TICKS", "1000000", ""},
      {"VUMO_SB", "none", "vumo: the replay starts with its recording's Sound Blaster (port 220), not VUMO_SB=none: "
                          "its run cannot be matched from another start\n"},
      {"VUMO_SB", "220", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.setting) + "=" + r.value);
    Result replay = vumo_test::Run(VUMO_TESTPICTURE, dir, {{"VUMO_REPLAY", rec}, {r.setting, r.value}});
    EXPECT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(replay.err, r.said);
  }

  // The Esc and the lines after it 20000 Halts on, where this run never is at their times:
  // each taken once its time has passed, with a word, and the run, which then ends
  // elsewhere than the recorded one, ends with status 3.
  const size_t esc = whole.find(" key down 1\n");
  ASSERT_NE(esc, std::string::npos) << whole;
  std::istringstream lines(whole.substr(whole.rfind('\n', esc) + 1));
  std::string moved = whole.substr(0, whole.rfind('\n', esc) + 1), line;
  const uint64_t esc_halt = std::stoull(whole.substr(whole.rfind('\n', esc) + 1));
  while (std::getline(lines, line))
    moved += std::to_string(std::stoull(line) + 20000) + line.substr(line.find(' ')) + "\n";
  WriteFile(odd, moved);
  Result unreached = vumo_test::Run(VUMO_TESTPICTURE, dir, {{"VUMO_REPLAY", odd}});
  EXPECT_EQ(unreached.status, 3) << unreached.err;
  EXPECT_EQ(unreached.err.rfind("vumo: warning: the replay diverged: input of halt " + std::to_string(esc_halt + 20000) +
                                    " at time ",
                                0),
            0u)
      << unreached.err;
}

// A recording edited where its run cannot have been: its start (the BIOS clock, the card),
// a mark or its end. The replay says at the first point it can tell that it diverged, and
// ends with status 3; an end at a Halt no run reaches is refused as the file is read. A
// match of two computers, which takes no key for minutes: its marks are what tell.
TEST(HeadlessRun, ReplayOfAnEditedRecordingSaysWhereItDiverged) {
  const std::string recorded = ReadFile(fs::path(VUMO_GOLDEN_DIR) / "computer-okay.rec");
  ASSERT_FALSE(recorded.empty());
  // The line that starts with word, and the one before the last (a mark before the end).
  auto line_at = [&](size_t at) { return recorded.substr(at, recorded.find('\n', at) + 1 - at); };
  const size_t end_at = recorded.rfind('\n', recorded.size() - 2) + 1;
  const std::string end = line_at(end_at);
  const size_t mark_at = recorded.find(" mark\n");
  ASSERT_NE(mark_at, std::string::npos);
  const std::string mark = line_at(recorded.rfind('\n', mark_at) + 1);
  const uint64_t mark_halt = std::stoull(mark), end_halt = std::stoull(end);
  const std::string mark_when = mark.substr(mark.find(' ') + 1, mark.rfind(' ') - mark.find(' ') - 1);
  const std::string end_when = end.substr(end.find(' ') + 1, end.rfind(' ') - end.find(' ') - 1);
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string text = recorded;
    const size_t at = text.find(from);
    return at == std::string::npos ? std::string() : text.replace(at, from.size(), to);
  };
  struct Row {
    const char* what;
    std::string text;
    int status;
    std::string said;  // how stderr begins
  };
  const std::string diverged = "vumo: warning: the replay diverged: ";
  const Row rows[] = {
      {"as recorded", recorded, 0, ""},
      {"another BIOS clock", replace("bios-ticks 1000000\n", "bios-ticks 999999\n"), 3, diverged},
      {"no card", replace("sb-port 220\n", "sb-port 0\n"), 3, diverged},
      {"the card at another port", replace("sb-port 220\n", "sb-port 240\n"), 3, diverged},
      // A mark 100 Halts on: this run is short of that Halt once the mark's time has passed.
      {"a mark moved on", replace(mark, std::to_string(mark_halt + 100) + " " + mark_when + " mark\n"), 3,
       diverged + "its run was at halt " + std::to_string(mark_halt + 100) + " at time " + mark_when +
           ", the replay is at halt "},
      // Nothing tells it on the way; the end itself does.
      {"an end moved on", replace(end, std::to_string(end_halt + 1) + " " + end_when + " end\n"), 3,
       diverged + "its run ended at halt " + std::to_string(end_halt + 1) + " at time " + end_when +
           ", the replay at halt " + std::to_string(end_halt) + " at time " + end_when + "\n"},
      {"an end at a Halt no run reaches", replace(end, "18446744073709551615 " + end_when + " end\n"), 2,
       "vumo: " + (fs::path(VUMO_TEST_TMP) / "").string()},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_FALSE(r.text.empty());
    const fs::path dir = Scratch("edited-replay");  // each with the settings the run began with
    WriteFile(dir / "run.rec", r.text);
    const Result replay = vumo_test::Run(VUMO_BINARY, dir, {{"VUMO_REPLAY", (dir / "run.rec").string()}});
    EXPECT_EQ(replay.status, r.status) << replay.err;
    EXPECT_EQ(replay.err.rfind(r.said, 0), 0u) << replay.err;
    if (r.status == 2) {
      EXPECT_TRUE(Has(replay.err, ": more Halt calls than a run makes in the time since the line before it\n"));
    }
    if (r.said.empty()) {
      EXPECT_EQ(replay.err, "");
    } else {
      EXPECT_EQ(std::count(replay.err.begin(), replay.err.end(), '\n'), 1) << replay.err;
    }
  }
}

// A recording of a finished run, cut to its first lines, as a run that died leaves it: the
// replay plays what it holds and ends a second after its last line, with a word on why.
TEST(HeadlessRun, ReplayOfACutRecordingPlaysItAndEnds) {
  fs::path dir = Scratch("cut-replay");
  const std::string rec = (dir / "run.rec").string(), cut = (dir / "cut.rec").string();
  Result live = RunScript(dir, "250 tap SPACE\n600 tap A\n900 tap B\n1500 tap ESC\n", {{"VUMO_RECORD", rec}});
  ASSERT_EQ(live.status, 0) << live.err;
  std::istringstream lines(ReadFile(rec));
  std::string kept, line;
  for (int i = 0; i < 7 && std::getline(lines, line); ++i) kept += line + "\n";  // the head and 4 events
  WriteFile(cut, kept);
  pc::Recording r;
  std::string error;
  ASSERT_TRUE(pc::ReadRecording(cut, &r, &error)) << error;
  ASSERT_FALSE(r.finished);
  const uint64_t last_ms = (r.last_when * 1000 + pc::kPitHz / 2) / pc::kPitHz;
  ASSERT_EQ(last_ms, 650u);  // A's release: its tap's 50 ms after 600

  fs::create_directories(dir / "cap");
  Result replay = vumo_test::Run(VUMO_TESTPICTURE, dir, {{"VUMO_REPLAY", cut}, {"VUMO_CAPTURE", (dir / "cap").string()}});
  EXPECT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(replay.err, "vumo: the recording was cut short at 650 ms (its run did not end there): the replay played "
                        "all it holds\n");
  EXPECT_TRUE(Has(replay.out, "VUMO! test picture ended.")) << replay.out;
  Wav w = ReadWav(dir / "cap" / "sound.wav");
  ASSERT_TRUE(w.ok);
  // Ended a second after the last line, not a sample later than the frame that ended it.
  EXPECT_GE(w.samples.size(), static_cast<size_t>(w.rate) * 1650 / 1000);
  EXPECT_LT(w.samples.size(), static_cast<size_t>(w.rate) * 1700 / 1000);

  // A whole recording whose replay does not end where its run did: it diverged, status 3.
  std::string whole = ReadFile(rec);
  size_t esc = whole.find(" key down 1\n");
  ASSERT_NE(esc, std::string::npos) << whole;
  size_t from = whole.rfind('\n', esc) + 1;
  whole.erase(from, whole.find('\n', esc) + 1 - from);  // the Esc that ended it is gone
  WriteFile(cut, whole);
  Result diverged = vumo_test::Run(VUMO_TESTPICTURE, dir, {{"VUMO_REPLAY", cut}});
  EXPECT_EQ(diverged.status, 3);
  EXPECT_TRUE(Has(diverged.err, "vumo: the replay went on past the end of the recorded run at ")) << diverged.err;
}

// How a run started with a recording is ended from outside, and what must be left of it.
struct EndCase {
  const char* what;
  bool sdl;      // the SDL front end on its dummy drivers, else headless on the real clock
  int signal;
  int status;    // the exit status, or -signal
  bool whole;    // the recording has its end line, the WAV its sizes
};

std::ostream& operator<<(std::ostream& os, const EndCase& c) { return os << c.what; }

TEST(HeadlessRun, RunEndedFromOutsideKeepsItsRecordingAndSound) {
  const EndCase cases[] = {
      // Ctrl+C and a polite kill end it the way a closed window does.
      {"headless SIGINT", false, SIGINT, 0, true},
      {"headless SIGTERM", false, SIGTERM, 0, true},
      // So does a closed terminal.
      {"headless SIGHUP", false, SIGHUP, 0, true},
      {"SDL SIGHUP", true, SIGHUP, 0, true},
      // A hard kill and a crash keep the input up to the last frame.
      {"headless SIGKILL", false, SIGKILL, -SIGKILL, false},
      {"headless crash", false, SIGSEGV, -SIGSEGV, false},
      {"SDL crash", true, SIGSEGV, -SIGSEGV, false},
      {"SDL SIGKILL", true, SIGKILL, -SIGKILL, false},
  };
  // A key every 50 ms, far past the moment the run is ended.
  std::string script;
  for (int ms = 100; ms < 20000; ms += 50) script += std::to_string(ms) + " tap " + (ms % 100 ? "A" : "B") + " 20\n";
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c);
    fs::path dir = Scratch(std::string("ended-") + std::to_string(c.signal) + (c.sdl ? "-sdl" : ""));
    fs::create_directories(dir / "cap");
    const std::string rec = (dir / "run.rec").string();
    WriteFile(dir / "keys.txt", script);
    vumo_test::Env env = {{"VUMO_RECORD", rec}, {"VUMO_CAPTURE", (dir / "cap").string()}};
    if (c.sdl) {
      env.insert(env.end(), {{"VUMO_HEADLESS", "0"}, {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}});
    } else {
      env.insert(env.end(), {{"VUMO_REALTIME", "1"}, {"VUMO_SCRIPT", (dir / "keys.txt").string()}});
    }
    if (c.signal == SIGSEGV) {
      // Under AddressSanitizer a SIGSEGV is its report and exit 1: here it is the crash itself.
      const char* asan = std::getenv("ASAN_OPTIONS");
      env.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "handle_segv=0");
    }
    pid_t pid = vumo_test::Start(VUMO_TESTPICTURE, dir, env);
    ASSERT_GT(pid, 0);
    // Ended once its recording, which reaches the file at every frame, says 1.2 s of machine
    // time have passed, however long a busy machine takes to get there (a hang guard of
    // two minutes).
    auto got_to = [&rec] {
      pc::Recording now;
      std::string ignored;
      return pc::ReadRecording(rec, &now, &ignored) ? now.last_when : 0;
    };
    for (int i = 0; i < 12000 && got_to() < pc::MsToCycles(1200); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid, c.signal);
    Result r = vumo_test::Collect(pid, dir);
    EXPECT_EQ(r.status, c.status) << r.err;

    pc::Recording got;
    std::string error;
    ASSERT_TRUE(pc::ReadRecording(rec, &got, &error)) << error << "\n" << ReadFile(rec);
    EXPECT_EQ(got.finished, c.whole);
    // The 1.2 s it ran are in the file.
    EXPECT_GE(got.last_when, pc::MsToCycles(1200));
    if (!c.sdl) {
      // The script's keys, in order, each at its own time: 2 changes every 50 ms from 100 ms.
      ASSERT_GE(got.inputs.size(), 18u);
      for (size_t i = 0; i < got.inputs.size(); ++i) {
        SCOPED_TRACE(i);
        const pc::RecordedInput& e = got.inputs[i];
        if (c.whole && i + 1 == got.inputs.size()) {
          EXPECT_EQ(e.kind, pc::RecordedInput::Kind::kBreak);  // the signal, as a break
          continue;
        }
        uint64_t ms = 100 + 50 * (i / 2) + (i % 2 ? 20 : 0);
        EXPECT_EQ(e.when, pc::MsToCycles(ms));
        EXPECT_EQ(e.kind, i % 2 ? pc::RecordedInput::Kind::kKeyUp : pc::RecordedInput::Kind::kKeyDown);
        EXPECT_EQ(e.key, ms / 50 % 2 ? 0x1E : 0x30);  // A, B
      }
    }
    if (c.whole) {
      EXPECT_TRUE(Has(r.out, "VUMO! test picture ended.")) << r.out;
      if (c.sdl) continue;
      Wav w = ReadWav(dir / "cap" / "sound.wav");  // its sizes match the file
      ASSERT_TRUE(w.ok);
      EXPECT_GE(w.samples.size(), static_cast<size_t>(w.rate) * 600 / 1000);
      continue;
    }
    if (!c.sdl) {
      // The sound that a run that died left says in its header how much it holds, to a
      // quarter second (and the sound taken from the mixer at a time).
      const std::string wav = ReadFile(dir / "cap" / "sound.wav");
      ASSERT_GE(wav.size(), 44u);
      const uint64_t data = wav.size() - 44, said = Le(wav, 40, 4), rate = Le(wav, 24, 4);
      EXPECT_EQ(Le(wav, 4, 4), said + 36);
      EXPECT_LE(said, data);
      EXPECT_GT(said + rate, data) << "a header half a second behind";
      EXPECT_GE(said, rate / 2) << "at least a quarter second of the 1.2 s";
    }
    // What a run that died left replays to its end, with a word on where it was cut.
    fs::create_directories(dir / "replay");
    Result replay = vumo_test::Run(VUMO_TESTPICTURE, dir, {{"VUMO_REPLAY", rec}, {"VUMO_CAPTURE", (dir / "replay").string()}});
    EXPECT_EQ(replay.status, 0) << replay.err;
    EXPECT_TRUE(Has(replay.err, "vumo: the recording was cut short at ")) << replay.err;
    Wav w = ReadWav(dir / "replay" / "sound.wav");
    ASSERT_TRUE(w.ok);
    EXPECT_LE(w.samples.size(), static_cast<size_t>(w.rate) * (got.last_when / pc::MsToCycles(1) + 1100) / 1000);
  }
}

}  // namespace
