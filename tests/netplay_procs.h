// What the net game's end-to-end tests share, direct or through the relay: the settings of
// a computer match that ends by itself, and the statistics screen found in a screenshot.
// Depends on: tests/program_run.h. Owns: no globals.
#pragma once

#include <string>

#include "tests/program_run.h"

namespace vumo_test {

// Both sides computers, at levels 2 and 0, no sound: a match that ends by itself.
inline std::string ComputersConfig() {
  std::string cfg(20, '\0');
  cfg[0] = cfg[1] = 1;
  cfg[4] = 2;
  cfg[12] = 0x20;
  cfg[13] = 0x02;
  return cfg;
}

// The statistics screen: its white labels (as the computer match's test reads it).
inline bool Statistics(const Picture& p) {
  int white = 0;
  for (int y = 40; y <= 44; ++y)
    for (int x = 140; x <= 180; ++x) white += p.at(x, y) == Rgb{255, 255, 255};
  return white > 20;
}

}  // namespace vumo_test
