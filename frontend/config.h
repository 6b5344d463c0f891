// The configuration file "vumo!.cfg", the record of base/config.h exactly as it lies in
// memory (20 bytes): its reading at start-up, its writing at the end, and the way out
// through the menus' "EXIT".
// Depends on: base/config.h. Owns: CfgFile, ConfigFile.
#pragma once

#include <cstdio>

#include "base/config.h"

constexpr const char* kConfigFile = "vumo!.cfg";  // in the current directory
constexpr int kDefaultSbPort = 0x220;             // the port of a missing file

extern std::FILE* CfgFile;  // the file being read or written, null otherwise
extern const char* ConfigFile;  // kConfigFile; the joining side of a net game: its copy of the host's

void ReadConfig();
//   ConfigFile into OrvoConfig, then the players' ai and aiLevel and SB_Port from it
void ReadConfigFile(const char* filename);
//   the same from filename: no file gives both human, level 0, no sound, port 220H; a short
//   file fills the record's start; values are taken as they stand
void StoreSettings();
//   the players' ai and aiLevel and SB_Port into OrvoConfig, where the file keeps them
boolean WriteConfigFile(const char* filename);
//   the 20 bytes of OrvoConfig written beside filename and renamed over it; False (errno
//   says why) leaves filename as it was
[[noreturn]] void ExitOrvo();
//   the end through "EXIT": timer back, settings saved, Sound Blaster off when in use, text
//   mode, the closing text, exit code 0
