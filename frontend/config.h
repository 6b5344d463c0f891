// The configuration file "vumo!.cfg": the record of base/config.h as it lies in memory,
// read at start-up.
// Depends on: base/config.h. Owns: no globals.
#pragma once

#include "base/config.h"

void ReadConfig();
//   "vumo!.cfg" into OrvoConfig, then the players' ai and aiLevel and SB_Port from it;
//   no file: both human, level 0, no sound, port 220H; a short file fills the record's start
