// The start-up the benchmarks that play the game share: the frame count from the command
// line, the move into the data folder the build made, the game started the way its main
// starts it (no break handler: a benchmark ends on its own), the computer on both sides, and
// the percentiles they report.
// Depends on: main/orvo.h, the game's headers, sound/sound.h, base/ (config, scancodes),
// platform/machine.h (the keyboard buffer, a key held at the keyboard), the build's data
// folder (VUMO_DATA_DIR). Owns: no globals.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/config.h"
#include "base/scancodes.h"
#include "game/state.h"
#include "main/orvo.h"
#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "sound/sound.h"

namespace vumo_bench {

// The frame count (argv[1], or fallback) once the current folder is the data folder; 0 after
// a usage line on stderr, naming program, when the count is not positive or there is no folder.
inline int FramesInDataFolder(int argc, char** argv, int fallback, const char* program) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : fallback;
  if (frames <= 0 || chdir(VUMO_DATA_DIR) != 0) {
    std::fprintf(stderr, "usage: %s [frames]  (needs %s)\n", program, VUMO_DATA_DIR);
    return 0;
  }
  return frames;
}

// The game's start-up before its first frame: nothing playing, the two players' keys,
// InitOrvo (fonts, sprites, sounds, configuration, mode 13h, the menus: Enter on "NEW GAME"
// and on "PLAY" wait in the keyboard buffer), and the Sound Blaster's speaker on when the
// sound plays on it; on a headless machine (VUMO_REALTIME, VUMO_SB... from the environment).
inline void StartGame() {
  pc::Machine::PowerOn(pc::CreateHeadlessHost());
  constexpr uint8_t kEnter = 13, kEnterScan = 0x1C;
  for (int i = 0; i < 2; ++i) pc::Machine::Get().bios.Put(kEnter, kEnterScan);
  CurrentMonoWave.done = True;
  Ctrls[0] = kPlayerKeys[0];
  Ctrls[1] = kPlayerKeys[1];
  InitOrvo();
  if (OrvoConfig.SoundType == kSoundBlaster && OrvoConfig.SoundError == False) TurnOnSpeaker();
}

// Both sides played by the computer at the given levels, and Y held down at the keyboard,
// so that every statistics screen starts the next match at once.
inline void ComputerAgainstComputer(int level1, int level2) {
  for (PlayerInfoStruct& p : Player) p.ai = True;
  Player[0].aiLevel = level1;
  Player[1].aiLevel = level2;
  pc::Machine::Get().HostKey(kKeyY, true);
}

// The q-quantile (0 to 1) of v, by the nearest rank below.
inline double Percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

}  // namespace vumo_bench
