// The configuration record: the players' sides and levels and the sound settings, kept in
// "vumo!.cfg" exactly as it lies in memory (20 bytes). Start-up fills it, the menus change
// it, the sound and the match read it.
// Depends on: base/types.h. Owns: OrvoConfig.
#pragma once

#include <cstdint>

#include "base/types.h"

// OrvoConfig.SoundType: where the effects are played.
constexpr char kSoundNone = 0;     // no sound
constexpr char kSoundSpeaker = 1;  // the PC speaker
constexpr char kSoundBlaster = 2;  // the Sound Blaster

struct OrvoConfigStruct {
  boolean PlayerAI[2];       // player 1 and 2 are computer players
  boolean SoundOn;           // kept as read; nothing uses it
  boolean SoundError;        // the chosen Sound Blaster did not answer
  int32_t PlayerAILevel[2];  // 0 easy, 1 okay, 2 hard
  int32_t SB_Port;           // the stored Sound Blaster port
  char SoundType;            // kSoundNone, kSoundSpeaker or kSoundBlaster
};
static_assert(sizeof(OrvoConfigStruct) == 20, "the configuration file holds the record as it lies in memory");

extern OrvoConfigStruct OrvoConfig;
