// The configuration record: read at start-up, written at the end, and the way out through
// the menus with the closing text.
// Depends on: config.h, game/state.h (Player), sound/sound.h (SB_Port, TurnOffSpeaker),
// input/timer.h (KillTimer), platform/dos.h (text mode, console, files). Owns: CfgFile,
// CfgUnreadable, ConfigFile.
#include "frontend/config.h"

#include <cerrno>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "game/state.h"
#include "input/timer.h"
#include "platform/dos.h"
#include "sound/sound.h"

std::FILE* CfgFile = nullptr;
boolean CfgUnreadable = False;

static_assert(offsetof(OrvoConfigStruct, PlayerAILevel) == 4 && offsetof(OrvoConfigStruct, SB_Port) == 12 &&
                  offsetof(OrvoConfigStruct, SoundType) == 16,
              "the file's offsets are the record's");

namespace {

constexpr int kTextMode = 3;

void TakeDefaults() {
  OrvoConfig.PlayerAI[0] = OrvoConfig.PlayerAI[1] = False;
  OrvoConfig.PlayerAILevel[0] = OrvoConfig.PlayerAILevel[1] = 0;
  OrvoConfig.SoundType = kSoundNone;
  SB_Port = kDefaultSbPort;
}

// A file that is there and cannot be read holds the player's settings all the same: the
// game plays with the defaults, says so, and leaves the file alone at the end.
void RefuseUnreadable(const char* why) {
  TakeDefaults();
  CfgUnreadable = True;
  cprintf("%s: the settings cannot be read, so the game starts with its own and will leave the file as it is\n", why);
}

char recordSoundType = kSoundNone;             // the file's sound output while RunSoundType stands in

}  // namespace

const char* ConfigFile = kConfigFile;

void ReadConfig() {
  ReadConfigFile(ConfigFile);
  if (RunSoundType != kSoundAsRecorded) {
    recordSoundType = OrvoConfig.SoundType;
    OrvoConfig.SoundType = RunSoundType;
  }
}

void ReadConfigFile(const char* filename) {
  CfgUnreadable = False;
  CfgFile = OpenGameFile(filename);
  if (!CfgFile) {
    if (errno == ENOENT) TakeDefaults();
    else RefuseUnreadable(FileError());
    return;
  }
  // The file is the record as it lies in memory; a shorter one fills only its start.
  unsigned char bytes[sizeof(OrvoConfigStruct)];
  const size_t got = std::fread(bytes, 1, sizeof bytes, CfgFile);
  const int error = std::ferror(CfgFile) ? errno : 0;
  std::fclose(CfgFile);
  CfgFile = nullptr;
  if (error) {
    char why[512];
    std::snprintf(why, sizeof why, "%s: %s", filename, std::strerror(error));
    RefuseUnreadable(why);
    return;
  }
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
  // The record as it lies in memory, the gap after SoundType included: what the file read
  // at start-up put there, or zeros.
  unsigned char bytes[sizeof(OrvoConfigStruct)];
  std::memcpy(bytes, &OrvoConfig, sizeof bytes);
  // A sound output given for this run alone leaves the file's as it was.
  if (RunSoundType != kSoundAsRecorded) bytes[offsetof(OrvoConfigStruct, SoundType)] = static_cast<unsigned char>(recordSoundType);
  // Written beside the old file, on the disk before it is renamed over it: a run killed
  // half-way, a power cut, a full disk or a folder that takes no files never leaves a
  // damaged one.
  return SaveGameFile(filename, bytes, sizeof bytes) ? True : False;
}

OrvoConfigStruct SettingsRecord() {
  OrvoConfigStruct r = OrvoConfig;
  for (int i = 0; i < kPlayers; ++i) {
    r.PlayerAI[i] = Player[i].ai;
    r.PlayerAILevel[i] = Player[i].aiLevel;
  }
  r.SB_Port = SB_Port;
  return r;
}

void StoreSettings() { OrvoConfig = SettingsRecord(); }

void ExitOrvo() {
  KillTimer();
  StoreSettings();
  const boolean saved = CfgUnreadable == False && WriteConfigFile(ConfigFile) == True ? True : False;
  if (OrvoConfig.SoundType == kSoundBlaster && OrvoConfig.SoundError == False) TurnOffSpeaker();
  SetVideoMode(kTextMode);
  // Code page 437: 0xE1 the beta sign, 0xC4 a horizontal rule.
  cputs("\n\n");
  cputs("Thanks for playing V U M O  0.85 \xE1" "eta \xC4\xC4\xC4 a game by the VUMO! team \xC4\xC4\xC4\n");
  cputs("Two paddles, one black hole, and a PC of its own to run on. See you on the playfield!\n");
  if (CfgUnreadable == True)
    cprintf("Your settings were not saved: %s could not be read at the start, so it is left as it was.\n",
            ConfigFile);
  else if (saved == False)
    cprintf("Your settings were not saved: %s.\n", FileError());
  std::exit(0);
}
