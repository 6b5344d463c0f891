// The sprite and font sources read into records, and the records written as a sprite file.
// Depends on: sprites.h, source.h. Owns: no globals.
#include "tools/mkdata/sprites.h"

#include <array>
#include <optional>

namespace mkdata {
namespace {

constexpr int kCharCodes = 256;  // legend slots: one per byte a grid character can be

// Low byte first whatever the host's byte order: 320 (0x140) is written as 40 01 00 00.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Bytes from 128 up fail the test whether char is signed or not; the cast then shows them as
// 128..255 instead of as negative numbers. A space is shown as "character 32".
std::string Printable(char c) {
  if (c > ' ' && c < 127) return std::string("'") + c + "'";
  return "character " + std::to_string(static_cast<unsigned char>(c));
}

// A grid row: the characters up to the first space or tab; after them only a comment.
// Returns the row, or an error message.
std::optional<std::string> RowOf(const std::string& line, std::string* error) {
  // A '#' directly after grid characters belongs to the row, since only a space or tab ends it:
  // "XX#" is three characters wide. A blank line gives an empty row, which ReadGrid then refuses
  // for its width.
  size_t end = line.find_first_of(" \t");
  std::string row = line.substr(0, end);
  if (end != std::string::npos) {
    LineCursor after(std::string_view(line).substr(end));
    if (!after.AtEnd()) {
      *error = end == 0 ? "a grid row starts with a space" : "a grid row may not contain spaces";
      return std::nullopt;
    }
  }
  return row;
}

// The grid rows of a picture of width x height from lines[*at], through pixelOf (which
// gives a character's byte or nothing); *at moves past them. False after a message.
template <typename PixelOf>
bool ReadGrid(const std::vector<std::string>& lines, size_t* at, const std::string& file,
              const std::string& what, int width, int height, PixelOf pixelOf,
              std::vector<uint8_t>* pixels, Diags& diags) {
  pixels->clear();
  pixels->reserve(static_cast<size_t>(width) * height);
  for (int r = 0; r < height; ++r) {
    // *at is still the index of the statement line, so row r lies r + 1 lines below it. With the
    // statement at index 4 and height 3, the rows are at 5 to 7; *at ends at 7, and the caller's
    // ++at goes on to 8.
    size_t index = *at + 1 + r;
    int lineNo = static_cast<int>(index) + 1;
    // The missing row has no line to point at, so the message names the last line of the file.
    if (index >= lines.size()) {
      diags.push_back({file, static_cast<int>(lines.size()),
                       what + " ends after " + std::to_string(r) + " of its " +
                           std::to_string(height) + " rows"});
      return false;
    }
    std::string error;
    std::optional<std::string> row = RowOf(lines[index], &error);
    if (!row) {
      diags.push_back({file, lineNo, error + " (row " + std::to_string(r + 1) + " of " + what + ")"});
      return false;
    }
    // Checked before any character is looked up, so a picture that passes holds exactly width x
    // height pixels.
    if (static_cast<int>(row->size()) != width) {
      diags.push_back({file, lineNo,
                       "row " + std::to_string(r + 1) + " of " + what + " has " +
                           std::to_string(row->size()) + " characters; it is " +
                           std::to_string(width) + " wide"});
      return false;
    }
    for (char c : *row) {
      // Nothing and 0 differ here: 0 is a valid transparent pixel, nothing means the character has
      // no meaning.
      std::optional<uint8_t> p = pixelOf(c);
      if (!p) {
        diags.push_back({file, lineNo, Printable(c) + " in row " + std::to_string(r + 1) + " of " +
                                           what + " stands for no colour"});
        return false;
      }
      pixels->push_back(*p);
    }
  }
  *at += static_cast<size_t>(height);
  return true;
}

// "<width> <height>" within limits, or false after a message.
bool ReadSize(LineCursor& c, const std::string& file, int lineNo, int* width, int* height,
              Diags& diags) {
  std::optional<long> w = c.Int();
  // The height is read only if the width was, as a failed Int() keeps the cursor and would try the
  // same word again.
  std::optional<long> h = w ? c.Int() : std::nullopt;
  if (!w || !h) {
    diags.push_back({file, lineNo, "expected a width and a height"});
    return false;
  }
  // The limits are tested on the long values before they are narrowed to int; *width and *height
  // stay untouched on failure.
  if (*w < 1 || *w > kMaxWidth || *h < 1 || *h > kMaxHeight) {
    diags.push_back({file, lineNo,
                     "size " + std::to_string(*w) + "x" + std::to_string(*h) + " outside 1..320 x 1..200"});
    return false;
  }
  *width = static_cast<int>(*w);
  *height = static_cast<int>(*h);
  return true;
}

bool NothingMore(LineCursor& c, const std::string& file, int lineNo, Diags& diags) {
  if (c.AtEnd()) return true;
  // AtEnd() has already skipped the spaces, so the quoted text starts at the first unexpected
  // character.
  diags.push_back({file, lineNo, "unexpected \"" + std::string(c.Rest()) + "\" at the end of the line"});
  return false;
}

}  // namespace

std::vector<SpriteRecord> ParseSprites(std::string_view text, const std::string& file, Diags& diags) {
  std::vector<SpriteRecord> records;
  // A legend line applies to the sprites below it. Giving a character again replaces its colour
  // for later sprites only, because finished pictures hold palette indices and not characters.
  std::array<std::optional<uint8_t>, kCharCodes> legend{};
  legend[static_cast<unsigned char>('.')] = 0;
  std::vector<std::string> lines = SplitLines(text);
  for (size_t at = 0; at < lines.size(); ++at) {
    int lineNo = static_cast<int>(at) + 1;
    LineCursor c(lines[at]);
    if (c.AtEnd()) continue;
    std::string word = c.Word();
    if (word == "legend") {
      std::string ch = c.Word();
      // The size test comes first, so ch[0] is read only when there is one. A '#' never gets this
      // far as a character: Word() takes it for a comment and returns "".
      if (ch.size() != 1 || ch[0] == '.' || ch[0] < '!' || ch[0] > '~') {
        diags.push_back({file, lineNo,
                         ch == "." ? "'.' is always transparent and cannot be given a colour"
                                   : "a legend needs one printable character other than '.' and '#'"});
        return records;
      }
      std::optional<long> index = c.Int();
      // Index 0 is allowed and makes another character transparent, like '.'.
      if (!index || *index < 0 || *index > 255) {
        diags.push_back({file, lineNo, "legend " + Printable(ch[0]) + " needs a palette index 0..255"});
        return records;
      }
      if (!NothingMore(c, file, lineNo, diags)) return records;
      legend[static_cast<unsigned char>(ch[0])] = static_cast<uint8_t>(*index);
    } else if (word == "sprite") {
      SpriteRecord rec;
      rec.line = lineNo;
      std::optional<std::string> name = c.Quoted('"');
      if (!name) {
        diags.push_back({file, lineNo, "a sprite needs a name in double quotes"});
        return records;
      }
      // Thirty characters leave room for the NUL in the 31-byte name field that EncodeSpriteFile
      // writes.
      if (name->empty() || name->size() > kMaxNameLength) {
        diags.push_back({file, lineNo, "sprite name " + Quote(*name) + " has " +
                                           std::to_string(name->size()) + " characters; names have 1 to 30"});
        return records;
      }
      rec.name = *name;
      if (!ReadSize(c, file, lineNo, &rec.width, &rec.height, diags)) return records;
      if (!NothingMore(c, file, lineNo, diags)) return records;
      auto pixelOf = [&legend](char ch) { return legend[static_cast<unsigned char>(ch)]; };
      // On success this moves at to the last grid row, so the loop continues with the statement
      // after the picture.
      if (!ReadGrid(lines, &at, file, "sprite " + Quote(rec.name), rec.width, rec.height, pixelOf,
                    &rec.pixels, diags))
        return records;
      records.push_back(std::move(rec));
    } else {
      // A grid row here most likely means the picture above has more rows than it says.
      bool afterGrid = !records.empty() && records.back().line + records.back().height == lineNo - 1;
      diags.push_back({file, lineNo, "unknown statement \"" + word + "\" (legend or sprite expected" +
                                         (afterGrid ? "; does sprite " + Quote(records.back().name) +
                                                          " have more rows than its height?)"
                                                    : ")")});
      return records;
    }
  }
  return records;
}

std::vector<SpriteRecord> ParseFont(std::string_view text, const std::string& file, FontSize want,
                                    Diags& diags) {
  std::vector<std::string> lines = SplitLines(text);
  // Indexed directly by character code, so glyphs may come in any order. An empty slot means not
  // given, which differs from a glyph drawn all blank.
  std::array<std::optional<std::vector<uint8_t>>, kMaxFontCode + 1> glyphs{};
  std::array<int, kMaxFontCode + 1> glyphLine{};
  int width = 0, height = 0;
  bool sized = false;
  // The highest code given so far; it stays 0 without glyphs, and the check against
  // kLowestLastCode then fails.
  int last = 0;
  auto pixelOf = [](char ch) -> std::optional<uint8_t> {
    if (ch == 'X') return kInk;
    if (ch == '.') return 0;
    return std::nullopt;
  };
  for (size_t at = 0; at < lines.size(); ++at) {
    int lineNo = static_cast<int>(at) + 1;
    LineCursor c(lines[at]);
    if (c.AtEnd()) continue;
    std::string word = c.Word();
    if (word == "font") {
      if (sized) {
        diags.push_back({file, lineNo, "a second font statement"});
        return {};
      }
      if (!ReadSize(c, file, lineNo, &width, &height, diags)) return {};
      if (!NothingMore(c, file, lineNo, diags)) return {};
      if (width != want.width || height != want.height) {
        diags.push_back({file, lineNo,
                         "this font's glyphs are " + std::to_string(want.width) + "x" +
                             std::to_string(want.height) + ", not " + std::to_string(width) + "x" +
                             std::to_string(height)});
        return {};
      }
      sized = true;
    } else if (word == "glyph") {
      // ReadGrid needs the width and height that the font statement sets.
      if (!sized) {
        diags.push_back({file, lineNo, "a glyph before the font statement"});
        return {};
      }
      // Rest() does not skip spaces itself, and the test below looks at its first character.
      c.SkipSpace();
      long code = -1;
      std::string_view rest = c.Rest();
      if (!rest.empty() && rest[0] == '\'') {
        // The character is taken from the raw text and not through Word(), so ' ' and '#' can be
        // glyphs too. 'A' gives code 65 and moves the cursor three characters on.
        if (rest.size() >= 3 && rest[2] == '\'') {
          code = static_cast<unsigned char>(rest[1]);
          c.Advance(3);
        }
      } else if (std::optional<long> n = c.Int()) {
        code = *n;
      }
      // Catches an unclosed quote, a missing code and also a negative number.
      if (code < 0) {
        diags.push_back({file, lineNo, "a glyph needs a character in single quotes or a code"});
        return {};
      }
      // Must come before glyphs[code], which has slots only up to kMaxFontCode.
      if (code < kFirstDrawnCode || code > kMaxFontCode) {
        diags.push_back({file, lineNo, "glyph code " + std::to_string(code) +
                                           " outside 32..255 (codes 1 to 31 stay blank)"});
        return {};
      }
      if (!NothingMore(c, file, lineNo, diags)) return {};
      if (glyphs[code]) {
        diags.push_back({file, lineNo, "glyph " + std::to_string(code) + " given again (first at line " +
                                           std::to_string(glyphLine[code]) + ")"});
        return {};
      }
      std::vector<uint8_t> pixels;
      if (!ReadGrid(lines, &at, file, "glyph " + std::to_string(code), width, height, pixelOf,
                    &pixels, diags))
        return {};
      // Stored only once the whole grid has been read. lineNo still names the glyph statement,
      // although at has moved to its last row.
      glyphs[code] = std::move(pixels);
      glyphLine[code] = lineNo;
      if (code > last) last = static_cast<int>(code);
    } else {
      diags.push_back({file, lineNo, "unknown statement \"" + word + "\" (font or glyph expected)"});
      return {};
    }
  }
  int endLine = static_cast<int>(lines.size());
  if (!sized) {
    diags.push_back({file, endLine, "no font statement"});
    return {};
  }
  if (last < kLowestLastCode) {
    diags.push_back({file, endLine, "the glyphs end at code " + std::to_string(last) +
                                        "; the game needs codes up to 'Z' (90)"});
    return {};
  }
  std::vector<SpriteRecord> records;
  // No code is skipped, so the record at index i always holds code i + 1. If the highest code is
  // 90, there are 90 records, the first 31 of them blank.
  for (int code = kFirstFontCode; code <= last; ++code) {
    SpriteRecord rec;
    rec.name = "CHAR " + std::to_string(code);
    rec.width = width;
    rec.height = height;
    rec.line = glyphLine[code];
    // A code without a glyph gets a full grid of zeros, so all records of a font have the same
    // size.
    rec.pixels = glyphs[code] ? *glyphs[code] : std::vector<uint8_t>(static_cast<size_t>(width) * height, 0);
    records.push_back(std::move(rec));
  }
  return records;
}

// Each record takes 4 + 4 + 31 + 4 = 43 bytes before its pixels, so an 8 x 8 picture fills 107.
// Nothing marks the number of records or the end of the list.
std::vector<uint8_t> EncodeSpriteFile(const std::vector<SpriteRecord>& records) {
  std::vector<uint8_t> out;
  for (const SpriteRecord& rec : records) {
    PutU32(out, static_cast<uint32_t>(rec.width));
    PutU32(out, static_cast<uint32_t>(rec.height));
    // Starts as all zeros, which pads short names; the loop fills at most 30 of the 31 bytes, so a
    // NUL always ends the name.
    std::array<uint8_t, kNameBytes> name{};
    for (size_t i = 0; i < rec.name.size() && i < kMaxNameLength; ++i)
      name[i] = static_cast<uint8_t>(rec.name[i]);
    out.insert(out.end(), name.begin(), name.end());
    PutU32(out, static_cast<uint32_t>(rec.pixels.size()));
    out.insert(out.end(), rec.pixels.begin(), rec.pixels.end());
  }
  return out;
}

}  // namespace mkdata
