// The configuration record: the players' sides and levels and the sound settings, kept in
// "vumo!.cfg" exactly as it lies in memory (20 bytes). Start-up fills it, the menus change
// it, the sound and the match read it.
// The run's own sound output, when one is given, stands in for the record's and is never kept.
// So does the player's wish for less flashing.
// Depends on: base/types.h. Owns: OrvoConfig, RunSoundType, ReduceFlashing.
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

// RunSoundType: no sound output given for this run; the record's holds.
constexpr char kSoundAsRecorded = -1;
// The sound output given for this run (VUMO_SOUND, set before start-up), or kSoundAsRecorded.
// It takes the record's place when the file is read, and the file keeps the record's own
// unless the player chooses one in the menus (which ends this run's choice).
extern char RunSoundType;

// The multi-ball's white flash as a short fade to half brightness, and the pictures that
// flicker drawn steady (VUMO_REDUCE_FLASHING=1, set before start-up); False: as the game was.
extern boolean ReduceFlashing;
