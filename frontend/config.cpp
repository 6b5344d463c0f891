// The configuration file's reading at start-up.
// Depends on: config.h, game/state.h (Player), sound/sound.h (SB_Port). Owns: no globals.
#include "frontend/config.h"

#include <cstdio>
#include <cstring>

#include "game/state.h"
#include "sound/sound.h"

namespace {
constexpr const char* kConfigFile = "vumo!.cfg";
constexpr int kDefaultPort = 0x220;
}  // namespace

void ReadConfig() {
  std::FILE* f = std::fopen(kConfigFile, "rb");
  if (!f) {
    OrvoConfig.PlayerAI[0] = OrvoConfig.PlayerAI[1] = False;
    OrvoConfig.PlayerAILevel[0] = OrvoConfig.PlayerAILevel[1] = 0;
    OrvoConfig.SoundType = kSoundNone;
    SB_Port = kDefaultPort;
    return;
  }
  // The file is the record as it lies in memory; a shorter one fills only its start.
  unsigned char bytes[sizeof(OrvoConfigStruct)];
  const size_t got = std::fread(bytes, 1, sizeof bytes, f);
  std::fclose(f);
  std::memcpy(&OrvoConfig, bytes, got);
  // Values are taken as they stand, as the game always did.
  for (int i = 0; i < kPlayers; ++i) {
    Player[i].ai = OrvoConfig.PlayerAI[i];
    Player[i].aiLevel = OrvoConfig.PlayerAILevel[i];
  }
  SB_Port = OrvoConfig.SB_Port;
}
