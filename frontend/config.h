// The configuration file "vumo!.cfg", the record of base/config.h exactly as it lies in
// memory (20 bytes): its reading at start-up, its writing at the end, and the way out
// through the menus' "EXIT".
// Depends on: base/config.h. Owns: CfgFile, CfgUnreadable, ConfigFile.
#pragma once

#include <cstdio>

#include "base/config.h"

constexpr const char* kConfigFile = "vumo!.cfg";  // in the current directory
constexpr int kDefaultSbPort = 0x220;             // the port of a missing file

extern std::FILE* CfgFile;       // the file being read, null otherwise
extern boolean CfgUnreadable;    // the file is there but could not be read: EXIT leaves it
extern const char* ConfigFile;   // kConfigFile; the joining side of a net game: its copy of the host's

void ReadConfig();
//   ConfigFile into OrvoConfig, then the players' ai and aiLevel and SB_Port from it, and
//   this run's sound output (RunSoundType), when one is given, in place of the file's
void ReadConfigFile(const char* filename);
//   the same from filename: no file gives both human, level 0, no sound, port 220H; a short
//   file fills the record's start; values are taken as they stand. A file that is there and
//   cannot be read (or is not a regular file) gives the same defaults, one line on the
//   console naming it, and CfgUnreadable
OrvoConfigStruct SettingsRecord();
//   OrvoConfig with the players' ai and aiLevel and SB_Port as they stand: what EXIT saves
void StoreSettings();
//   the players' ai and aiLevel and SB_Port into OrvoConfig, where the file keeps them
boolean WriteConfigFile(const char* filename);
//   the 20 bytes of OrvoConfig written beside filename, flushed and renamed over it (never
//   through a link), the sound output the file was read with while RunSoundType stands in
//   for it; False (errno and FileError() say why) leaves filename as it was
[[noreturn]] void ExitOrvo();
//   the end through "EXIT": timer back, settings saved (not over a file that could not be
//   read), Sound Blaster off when in use, text mode, the closing text, exit code 0
