// Runs a real program of the build headless for the end-to-end tests, and reads back what it
// left: a scratch copy of the data folder, the program started there with settings of our own
// (its stdout, stderr and exit status caught), key scripts, files and PNG screenshots, and
// the palette file's colours as the screenshots show them.
// Depends on: POSIX fork/exec, setrlimit and waitpid, libpng (its simplified reading API), platform/vga.h
// (the DAC's 8-bit colours), the tests' data folder (VUMO_DATA_DIR: the build's data files
// with the shipped settings), tests/scratch.h (the scratch folders). Owns: no globals.
#pragma once

#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/vga.h"
#include "tests/scratch.h"

namespace vumo_test {

constexpr int kShotWidth = 320, kShotHeight = 200;  // a screenshot is the whole mode 13h screen
// Hang guards, never a measure of speed: a run that spins is stopped after kRunCpuLimitS of
// processor time (the longest run of the tests takes about 5 s, under the sanitizers about
// four times that), one that waits on something that never comes after kRunTimeLimitS on
// the wall clock, with room for a machine that runs ten times as many jobs as it has cores.
constexpr unsigned kRunCpuLimitS = 120;
constexpr unsigned kRunTimeLimitS = 1200;

using Env = std::vector<std::pair<std::string, std::string>>;
using Rgb = std::array<int, 3>;

// What one run of a program left behind.
struct Result {
  int status = -1;  // exit status, or -signal
  std::string out, err;
};

// The whole file, or "" when there is none.
inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the bytes as the whole file.
inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// Entry index (0 to 255) of the build's palette file as the screenshots and the window show it.
inline Rgb PaletteColour(int index) {
  static const std::string pal = [] {
    std::string bytes = ReadFile(std::filesystem::path(VUMO_DATA_DIR) / "vumo.pal");
    bytes.resize(768);
    return bytes;
  }();
  const pc::Rgb8 c = pc::Vga::To8Bit(static_cast<uint8_t>(pal[3 * index]), static_cast<uint8_t>(pal[3 * index + 1]),
                                     static_cast<uint8_t>(pal[3 * index + 2]));
  return {c.r, c.g, c.b};
}

// A new folder VUMO_TEST_TMP/<prefix><name>-XXXXXX for one test (ScratchFolder), holding the
// game's data files as the build made them for the tests.
inline std::filesystem::path Scratch(const std::string& prefix, const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path dir = ScratchFolder(prefix + name);
  for (const auto& f : fs::directory_iterator(VUMO_DATA_DIR))
    if (f.is_regular_file()) fs::copy_file(f.path(), dir / f.path().filename());
  return dir;
}

// Starts program headless in dir with the given settings (and no others of ours), stdin from
// /dev/null; stdout and stderr go to dir/.stdout and dir/.stderr. Returns its pid.
inline pid_t Start(const char* program, const std::filesystem::path& dir, const Env& env) {
  std::filesystem::path out = dir / ".stdout", err = dir / ".stderr";
  pid_t pid = fork();
  if (pid == 0) {
    for (const char* v : {"VUMO_SCRIPT", "VUMO_REPLAY", "VUMO_CAPTURE", "VUMO_RECORD", "VUMO_BIOS_TICKS",
                          "VUMO_REALTIME", "VUMO_SB", "VUMO_SCALE", "VUMO_FULLSCREEN", "BLASTER"})
      unsetenv(v);
    setenv("VUMO_HEADLESS", "1", 1);
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    if (chdir(dir.c_str()) != 0 || !freopen("/dev/null", "r", stdin) || !freopen(out.c_str(), "w", stdout) ||
        !freopen(err.c_str(), "w", stderr))
      _exit(127);
    const rlimit cpu{kRunCpuLimitS, kRunCpuLimitS + 10};  // SIGXCPU, then SIGKILL
    setrlimit(RLIMIT_CPU, &cpu);
    alarm(kRunTimeLimitS);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Waits for the program Start started in dir to end, and reads what it printed.
inline Result Collect(pid_t pid, const std::filesystem::path& dir) {
  Result r;
  int st = 0;
  if (pid < 0 || waitpid(pid, &st, 0) != pid) return r;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
  r.out = ReadFile(dir / ".stdout");
  r.err = ReadFile(dir / ".stderr");
  return r;
}

// Runs program headless in dir with the given settings, as Start does, and waits for it.
inline Result Run(const char* program, const std::filesystem::path& dir, const Env& env) {
  return Collect(Start(program, dir, env), dir);
}

// Runs program with a key script written to dir/keys.txt (VUMO_SCRIPT).
inline Result RunScript(const char* program, const std::filesystem::path& dir, const std::string& script,
                        Env env = {}) {
  WriteFile(dir / "keys.txt", script);
  env.emplace_back("VUMO_SCRIPT", (dir / "keys.txt").string());
  return Run(program, dir, env);
}

// A key script with every time moved on by ms; comments and blank lines stay as they are.
inline std::string ShiftScript(const std::string& script, int ms) {
  std::string out;
  size_t at = 0;
  while (at < script.size()) {
    size_t end = script.find('\n', at);
    if (end == std::string::npos) end = script.size();
    const std::string line = script.substr(at, end - at);
    size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    out += digits ? std::to_string(std::stol(line.substr(0, digits)) + ms) + line.substr(digits) : line;
    out += '\n';
    at = end + 1;
  }
  return out;
}

// The game opens at its menus. A match's script goes through them first, Enter on "NEW GAME"
// and Enter on "PLAY" (the match asked for at kMatchAskedMs), its own times moved on by as
// much, so that they count from the same moment of the match as before the menus.
constexpr int kMatchAskedMs = 80;
inline std::string ThroughTheMenus(const std::string& script) {
  return "40 tap ENTER 20\n" + std::to_string(kMatchAskedMs) + " tap ENTER 20\n" + ShiftScript(script, kMatchAskedMs);
}

// A screenshot as 8-bit RGB; ok once the whole 320x200 picture was read.
struct Picture {
  std::vector<uint8_t> rgb;
  bool ok = false;
  bool opened = false;  // the file was a PNG; then the fields below are its header's
  png_uint_32 width = 0, height = 0, format = 0;
  Rgb at(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * kShotWidth + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

// Reads a screenshot back; a missing or broken file gives a Picture that is not ok.
inline Picture ReadPng(const std::filesystem::path& p) {
  Picture pic;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, p.c_str())) return pic;
  pic.opened = true;
  pic.width = image.width;
  pic.height = image.height;
  pic.format = image.format;
  image.format = PNG_FORMAT_RGB;
  pic.rgb.resize(PNG_IMAGE_SIZE(image));
  pic.ok = image.width == kShotWidth && image.height == kShotHeight &&
           png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return pic;
}

}  // namespace vumo_test
