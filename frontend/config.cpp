// The configuration record: read at start-up, written at the end, and the way out through
// the menus with the closing text.
// Depends on: config.h, game/state.h (Player), sound/sound.h (SB_Port, TurnOffSpeaker),
// input/timer.h (KillTimer), platform/dos.h (text mode, console). Owns: CfgFile, ConfigFile.
#include "frontend/config.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "game/state.h"
#include "input/timer.h"
#include "platform/dos.h"
#include "sound/sound.h"

std::FILE* CfgFile = nullptr;

static_assert(offsetof(OrvoConfigStruct, PlayerAILevel) == 4 && offsetof(OrvoConfigStruct, SB_Port) == 12 &&
                  offsetof(OrvoConfigStruct, SoundType) == 16,
              "the file's offsets are the record's");

namespace {

constexpr int kTextMode = 3;
constexpr int kPathBytes = 4096;               // a file name and its companion's ".tmp"
constexpr const char* kTempSuffix = ".tmp";    // the new file, beside the old one until renamed

}  // namespace

const char* ConfigFile = kConfigFile;

void ReadConfig() { ReadConfigFile(ConfigFile); }

void ReadConfigFile(const char* filename) {
  CfgFile = std::fopen(filename, "rb");
  if (!CfgFile) {
    OrvoConfig.PlayerAI[0] = OrvoConfig.PlayerAI[1] = False;
    OrvoConfig.PlayerAILevel[0] = OrvoConfig.PlayerAILevel[1] = 0;
    OrvoConfig.SoundType = kSoundNone;
    SB_Port = kDefaultSbPort;
    return;
  }
  // The file is the record as it lies in memory; a shorter one fills only its start.
  unsigned char bytes[sizeof(OrvoConfigStruct)];
  const size_t got = std::fread(bytes, 1, sizeof bytes, CfgFile);
  std::fclose(CfgFile);
  CfgFile = nullptr;
  std::memcpy(&OrvoConfig, bytes, got);
  // Values are taken as they stand, as the game always did; whatever shows them or indexes
  // by them copes with any.
  for (int i = 0; i < kPlayers; ++i) {
    Player[i].ai = OrvoConfig.PlayerAI[i];
    Player[i].aiLevel = OrvoConfig.PlayerAILevel[i];
  }
  SB_Port = OrvoConfig.SB_Port;
}

boolean WriteConfigFile(const char* filename) {
  char temp[kPathBytes];
  const int length = std::snprintf(temp, sizeof temp, "%s%s", filename, kTempSuffix);
  if (length < 0 || length >= kPathBytes) {
    errno = ENAMETOOLONG;
    return False;
  }
  // The record as it lies in memory, the gap after SoundType included: what the file read
  // at start-up put there, or zeros.
  unsigned char bytes[sizeof(OrvoConfigStruct)];
  std::memcpy(bytes, &OrvoConfig, sizeof bytes);
  // Written beside the old file and renamed over it: a run killed half-way, a full disk or
  // a folder that takes no files never leaves a damaged one.
  CfgFile = std::fopen(temp, "wb");
  if (!CfgFile) return False;
  bool ok = std::fwrite(bytes, 1, sizeof bytes, CfgFile) == sizeof bytes;
  ok = std::fflush(CfgFile) == 0 && ok;
  int why = ok ? 0 : errno;
  if (std::fclose(CfgFile) != 0 && ok) {
    ok = false;
    why = errno;
  }
  CfgFile = nullptr;
  if (ok && std::rename(temp, filename) != 0) {
    ok = false;
    why = errno;
  }
  if (!ok) {
    std::remove(temp);
    errno = why;
  }
  return ok ? True : False;
}

void StoreSettings() {
  for (int i = 0; i < kPlayers; ++i) {
    OrvoConfig.PlayerAI[i] = Player[i].ai;
    OrvoConfig.PlayerAILevel[i] = Player[i].aiLevel;
  }
  OrvoConfig.SB_Port = SB_Port;
}

void ExitOrvo() {
  KillTimer();
  StoreSettings();
  const boolean saved = WriteConfigFile(ConfigFile);
  const int why = errno;
  if (OrvoConfig.SoundType == kSoundBlaster && OrvoConfig.SoundError == False) TurnOffSpeaker();
  SetVideoMode(kTextMode);
  // Code page 437: 0xE1 the beta sign, 0xC4 a horizontal rule.
  cputs("\n\n");
  cputs("Thanks for playing V U M O  0.85 \xE1" "eta \xC4\xC4\xC4 a game by the VUMO! team \xC4\xC4\xC4\n");
  cputs("Two paddles, one black hole, and a PC of its own to run on. See you on the playfield!\n");
  if (saved == False) cprintf("Your settings were not saved: %s could not be written (%s).\n", ConfigFile,
                              std::strerror(why));
  std::exit(0);
}
