// Sprite and font sources as records of the sprite file: the grid reader, the font reader
// and the bytes of a sprite file.
// Depends on: source.h. Owns: no globals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mkdata/source.h"

namespace mkdata {

constexpr int kNameBytes = 31;     // a record's name field: 30 characters and a NUL
constexpr int kMaxNameLength = 30;
constexpr int kMaxWidth = 320;     // widest picture the screen can show
constexpr int kMaxHeight = 200;    // tallest picture the screen can show
constexpr int kFirstFontCode = 1;  // record 1 of a font file is the glyph of code 1
constexpr int kFirstDrawnCode = 32;  // codes below the space are always blank
constexpr int kLowestLastCode = 'Z';  // the game writes capitals, digits and signs up to 'Z'
constexpr int kMaxFontCode = 255;  // a character is one byte
constexpr uint8_t kInk = 1;        // a glyph's painted pixels (the game paints any non-zero)

// One picture of a sprite file, with the source line that began it.
struct SpriteRecord {
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width x height palette indices, row by row, 0 transparent
  int line = 0;
};

std::vector<SpriteRecord> ParseSprites(std::string_view text, const std::string& file, Diags& diags);
//   the records of a sprite source in file order; on the first error a message in diags
//   and whatever was read before it

// The size a font source must declare: the game spaces its text by it.
struct FontSize {
  int width;
  int height;
};

std::vector<SpriteRecord> ParseFont(std::string_view text, const std::string& file, FontSize want,
                                    Diags& diags);
//   the glyph records for codes 1 to the highest given, blank where none is given; on an
//   error a message in diags (the records are then not to be written)

std::vector<uint8_t> EncodeSpriteFile(const std::vector<SpriteRecord>& records);
//   the records as the game reads them: width, height, name, size, pixels, one after the other

}  // namespace mkdata
