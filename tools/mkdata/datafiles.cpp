// The six data files from the sources of assets/, written with temporary names and renamed
// once every one is complete.
// Depends on: datafiles.h, sprites.h, catalogue.h, palette.h, sounds.h. Owns: no globals.
#include "tools/mkdata/datafiles.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "tools/mkdata/catalogue.h"
#include "tools/mkdata/palette.h"
#include "tools/mkdata/sounds.h"
#include "tools/mkdata/sprites.h"

namespace mkdata {
namespace {

constexpr FontSize kStdFont{5, 7};   // 6 columns a character with the gap
constexpr FontSize kTinyFont{3, 5};  // 4 columns a character, lines 7 rows apart

void PutI32(std::vector<uint8_t>& out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

std::optional<std::string> Source(const std::string& dir, const std::string& name, Diags& diags) {
  std::optional<std::string> text = ReadFile(dir + "/" + name);
  if (!text) diags.push_back({dir + "/" + name, 0, "cannot read the file"});
  return text;
}

int LineCount(const std::string& text) { return static_cast<int>(SplitLines(text).size()); }

}  // namespace

std::vector<uint8_t> DefaultConfig() {
  std::vector<uint8_t> out;
  out.push_back(0);  // PlayerAI[0]: player 1 human
  out.push_back(0);  // PlayerAI[1]: player 2 human
  out.push_back(1);  // SoundOn
  out.push_back(0);  // SoundError
  PutI32(out, 0);    // PlayerAILevel[0]
  PutI32(out, 0);    // PlayerAILevel[1]
  PutI32(out, kDefaultSbPort);
  out.push_back(static_cast<uint8_t>(kSoundBlaster));
  out.insert(out.end(), 3, 0);  // the record's padding
  return out;
}

std::vector<DataFile> MakeDataFiles(const std::string& assetsDir, Diags& diags) {
  size_t before = diags.size();
  std::vector<DataFile> files;
  // Every source is read and checked, so one run shows the problems of all of them.
  const std::string sprites = assetsDir + "/sprites.txt";
  if (std::optional<std::string> text = Source(assetsDir, "sprites.txt", diags)) {
    size_t mark = diags.size();
    std::vector<SpriteRecord> records = ParseSprites(*text, sprites, diags);
    if (diags.size() == mark) CheckCatalogue(records, sprites, LineCount(*text), diags);
    files.push_back({"vumo.spr", EncodeSpriteFile(records)});
  }
  const struct {
    const char* source;
    const char* out;
    FontSize size;
  } kFonts[] = {{"std_font.txt", "std.fnt", kStdFont}, {"tiny_font.txt", "tiny.fnt", kTinyFont}};
  for (const auto& font : kFonts) {
    if (std::optional<std::string> text = Source(assetsDir, font.source, diags))
      files.push_back({font.out, EncodeSpriteFile(ParseFont(*text, assetsDir + "/" + font.source, font.size, diags))});
  }
  if (std::optional<std::string> text = Source(assetsDir, "palette.txt", diags)) {
    if (std::optional<Palette> pal = ParsePalette(*text, assetsDir + "/palette.txt", diags))
      files.push_back({"vumo.pal", std::vector<uint8_t>(pal->begin(), pal->end())});
  }
  if (std::optional<std::string> text = Source(assetsDir, "sounds.txt", diags)) {
    if (std::optional<SoundSet> sounds = ParseSounds(*text, assetsDir + "/sounds.txt", diags))
      files.push_back({"vumo!.snd", EncodeSoundFile(*sounds)});
  }
  files.push_back({kConfigName, DefaultConfig(), true});
  if (diags.size() != before) return {};
  return files;
}

bool WriteDataFiles(const std::string& outDir, const std::vector<DataFile>& files, std::string* error) {
  std::vector<std::string> temps;
  auto removeTemps = [&temps]() {
    for (const std::string& t : temps) std::remove(t.c_str());
  };
  for (const DataFile& f : files) {
    // The process in the name: two runs side by side (the build's) never share a file.
    std::string temp = outDir + "/." + f.name + ".mkdata-tmp-" + std::to_string(getpid());
    temps.push_back(temp);
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
    out.close();
    if (!out) {
      *error = "cannot write " + temp;
      removeTemps();
      return false;
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    std::string target = outDir + "/" + files[i].name;
    if (files[i].keep) {
      // link() puts the file in place only where none is, in one step.
      bool placed = link(temps[i].c_str(), target.c_str()) == 0;
      if (!placed && errno != EEXIST) {
        *error = "cannot write " + target;
        removeTemps();
        return false;
      }
      std::remove(temps[i].c_str());
      continue;
    }
    if (std::rename(temps[i].c_str(), target.c_str()) != 0) {
      *error = "cannot rename " + temps[i] + " to " + target;
      removeTemps();
      return false;
    }
  }
  return true;
}

}  // namespace mkdata
