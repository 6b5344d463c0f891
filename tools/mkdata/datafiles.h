// All data files of the game made from the sources of an assets folder, and written into
// the game's folder all together or not at all.
// Depends on: source.h, base/config.h (the record and its sound types). Owns: no globals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/config.h"
#include "tools/mkdata/source.h"

namespace mkdata {

constexpr int kConfigBytes = sizeof(OrvoConfigStruct);  // vumo!.cfg: the record as it lies in memory
constexpr int32_t kDefaultSbPort = 0x220;

struct DataFile {
  std::string name;            // file name in the game's folder
  std::vector<uint8_t> bytes;
  bool keep = false;           // the player's own file: written only where none is yet
};

constexpr const char* kConfigName = "vumo!.cfg";

std::vector<uint8_t> DefaultConfig();
//   both players human at level 0, sound on, no sound error, Sound Blaster at 220H

std::vector<DataFile> MakeDataFiles(const std::string& assetsDir, Diags& diags);
//   vumo.spr, std.fnt, tiny.fnt, vumo.pal, vumo!.snd from the sources in assetsDir, and the
//   default vumo!.cfg (kept where there is one: it holds the player's settings); empty
//   after messages in diags when any source is missing or wrong

bool WriteDataFiles(const std::string& outDir, const std::vector<DataFile>& files, std::string* error);
//   every file under a temporary name first, then renamed into place (a kept file only
//   where no file of its name is, never over one); false (and no file of this run left
//   behind) when writing fails
//   (a rename can still fail midway; the files renamed before it stay)

}  // namespace mkdata
