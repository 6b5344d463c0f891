// How long the pads take to start with a gamecontrollerdb.txt in the game's folder, against
// the same start without one (the floor), measured in the same run; and, for reference, SDL's
// own loader handed the same file. Each file holds mappings of pads of their own, one a line,
// as SDL's published database does (about 0.6 MB).
//   bench_pad_mappings [runs]     (default 3; the median of the runs is shown)
// Depends on: platform/sdl/sdl_pads.h, SDL. Owns: no globals.
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sdl/sdl_pads.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A file of bytes worth of mapping lines, each of a pad of its own.
void WriteMappings(size_t bytes) {
  std::ofstream out(pc::SdlPads::kMappingFile, std::ios::binary);
  char line[160];
  size_t written = 0;
  for (unsigned i = 0; written < bytes; ++i) {
    const int n = std::snprintf(line, sizeof line,
                                "05000000%08x0000aaaa00000000,Pad %u,a:b0,b:b1,x:b2,y:b3,leftx:a0,lefty:a1,platform:Linux,\n",
                                i, i);
    out.write(line, n);
    written += static_cast<size_t>(n);
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Milliseconds for the pads to start and stop, the median of runs.
double PadsStartMs(int runs) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    pc::SdlPads pads;
    const auto t0 = Clock::now();
    pads.Start(false);
    pads.Stop();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return Median(ms);
}

// Milliseconds for SDL's own loader to take the file whole.
double SdlLoaderMs() {
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  const auto t0 = Clock::now();
  SDL_GameControllerAddMappingsFromFile(pc::SdlPads::kMappingFile);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  const fs::path dir = fs::temp_directory_path() / ("vumo-pad-mappings-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  fs::remove(pc::SdlPads::kMappingFile);
  const double floor = PadsStartMs(runs);
  std::printf("pads' start without a mapping file (the floor): %.2f ms\n", floor);
  std::printf("%-28s %12s %10s %16s\n", "gamecontrollerdb.txt", "start (ms)", "x floor", "SDL's loader (ms)");
  for (size_t kb : {600u, 1200u, 4000u, 16384u}) {
    WriteMappings(kb * 1024);
    const double ms = PadsStartMs(runs);
    // SDL's loader on the larger files takes minutes: only the smaller ones are timed.
    const std::string sdl = kb <= 1200 ? std::to_string(static_cast<long>(SdlLoaderMs())) : "(not run)";
    const std::string name = std::to_string(kb) + " KB" + (kb * 1024 > pc::SdlPads::kMaxMappingBytes ? " (cut)" : "");
    std::printf("%-28s %12.2f %10.1f %16s\n", name.c_str(), ms, ms / floor, sdl.c_str());
  }
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return 0;
}
