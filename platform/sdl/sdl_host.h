// The interactive front end: a window in mode 13h, the keyboard, an audio device, the
// terminal in text mode, paced on the host's steady clock. Its settings come from the
// environment: VUMO_SCALE (window size, 1 to 16, default 3), VUMO_FULLSCREEN (0 or 1),
// VUMO_ASPECT (0 or 1: 4:3 correction, default on) and VUMO_VERBOSE=1 (log choices and
// statistics on stderr).
// Depends on: platform/host.h (no SDL header, so the program's choice of front end can
// include it). Owns: no globals.
#pragma once

#include <memory>

#include "platform/host.h"

namespace pc {

constexpr int kMaxWindowScale = 16;  // largest VUMO_SCALE (and --scale): 16 x 320 by 16 x 240

std::unique_ptr<Host> CreateSdlHost();
//   initialises SDL's video and audio; without a display it says so in one line on stderr and
//   exits with code 1; a setting that does not parse is one line on stderr and exit code 2

}  // namespace pc
