// The configuration record, kept in "vumo!.cfg" exactly as it lies in memory (20 bytes),
// and its reading at start-up.
// Depends on: game/types.h. Owns: OrvoConfig.
#pragma once

#include <cstdint>

#include "game/types.h"

struct OrvoConfigStruct {
  boolean PlayerAI[2];       // player 1 and 2 are computer players
  boolean SoundOn;           // kept as read; nothing uses it
  boolean SoundError;        // the chosen Sound Blaster did not answer
  int32_t PlayerAILevel[2];  // 0 easy, 1 okay, 2 hard
  int32_t SB_Port;           // the stored Sound Blaster port
  char SoundType;            // 0 none, 1 PC speaker, 2 Sound Blaster
};
static_assert(sizeof(OrvoConfigStruct) == 20, "the configuration file holds the record as it lies in memory");

extern OrvoConfigStruct OrvoConfig;

void ReadConfig();
//   "vumo!.cfg" into OrvoConfig, then the players' ai and aiLevel and SB_Port from it;
//   no file: both human, level 0, no sound, port 220H; a short file fills the record's start
