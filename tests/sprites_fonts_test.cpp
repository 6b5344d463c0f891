// The sprite lists and the loader of the sprite file format (also the fonts' format): files
// good and bad, names found exactly, the cursor's steps; the solid fonts and the pictures
// their text makes in a frame.
// Depends on: tests/game_fixture.h, screen/sprites.h, screen/fonts.h, game/state.h.
// Owns: no globals.
#include <cstdint>
#include <string>
#include <vector>

#include "screen/fonts.h"
#include "tests/game_fixture.h"

namespace vumo_test {
namespace {

SpriteRecord Good(uint32_t width, uint32_t height, const std::string& name, uint8_t first = 1) {
  return {width, height, name, Numbered(width, height, first)};
}

std::vector<SpriteList> Entries(SpriteList head) {
  std::vector<SpriteList> v;
  for (SpriteList s = head; s; s = s->next) v.push_back(s);
  return v;
}

class SpriteLoader : public GameTest {
 protected:
  void TearDown() override {
    FreeSpriteList(head_);
    GameTest::TearDown();
  }
  // Loads a file of these bytes; the list is freed with the test.
  boolean Load(const std::string& bytes) {
    FreeSpriteList(head_);
    head_ = nullptr;
    cursor_ = &unset_;
    return LoadSprite(WriteFile("spr", bytes).c_str(), &cursor_, &head_);
  }
  SpriteListStruct unset_{};          // where the cursor points before a load
  SpriteList cursor_ = &unset_;
  SpriteList head_ = nullptr;
};

TEST_F(SpriteLoader, RecordsLoadInFileOrder) {
  const std::vector<SpriteRecord> file = {Good(2, 3, "A", 10), Good(4, 1, "B", 40), Good(3, 3, "C", 90)};
  ASSERT_EQ(Load(SpriteFileBytes(file)), True);
  EXPECT_EQ(SprStatus, 3);
  const std::vector<SpriteList> list = Entries(head_);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(cursor_, list[2]);
  EXPECT_EQ(head_->prev, nullptr);
  for (size_t i = 0; i < file.size(); ++i) {
    SCOPED_TRACE(file[i].name);
    EXPECT_STREQ(list[i]->info, file[i].name.c_str());
    EXPECT_EQ(list[i]->width, file[i].width);
    EXPECT_EQ(list[i]->height, file[i].height);
    EXPECT_EQ(list[i]->sizeOfData, static_cast<int32_t>(file[i].pixels.size()));
    EXPECT_EQ(std::vector<uint8_t>(list[i]->data, list[i]->data + file[i].pixels.size()), file[i].pixels);
    if (i > 0) {
      EXPECT_EQ(list[i]->prev, list[i - 1]);
    }
  }
}

TEST_F(SpriteLoader, AFileEndingInsideARecordsFirstFourBytesEndsBeforeIt) {
  for (int extra : {1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << extra << " bytes after the last record");
    std::string bytes = SpriteFileBytes({Good(2, 2, "A"), Good(3, 1, "B")});
    bytes.append(static_cast<size_t>(extra), '\x07');
    EXPECT_EQ(Load(bytes), True);
    EXPECT_EQ(SprStatus, 2);
    ASSERT_EQ(Entries(head_).size(), 2u);
    EXPECT_STREQ(cursor_->info, "B");
  }
}

TEST_F(SpriteLoader, BadFilesAreRefusedWithTheRecordsReadAsStatus) {
  constexpr int kUnchanged = 77;  // SprStatus before each load
  std::string two = SpriteFileBytes({Good(2, 2, "A"), Good(3, 2, "B")});
  auto after_two = [&](const std::string& tail) { return two + tail; };
  auto cut = [](std::string s, size_t drop) { return s.substr(0, s.size() - drop); };
  std::string huge = SpriteFileBytes({{300, 200, "HUGE", {}}});
  huge.resize(100, '\x01');
  struct Row {
    const char* name;
    std::string bytes;   // the file
    boolean result;
    int status;
  };
  const Row rows[] = {
      {"empty file", "", True, 0},
      {"width 0 in record 1", SpriteFileBytes({{0, 4, "A", {}}, Good(2, 2, "B")}), False, 1},
      {"height 0 in record 1", SpriteFileBytes({{4, 0, "A", {}}, Good(2, 2, "B")}), False, 1},
      {"width 0 in record 3", after_two(SpriteFileBytes({{0, 3, "C", {}}})), False, 2},
      {"height 0 in record 3", after_two(SpriteFileBytes({{3, 0, "C", {}}})), False, 2},
      {"width 321 in record 1", SpriteFileBytes({Good(321, 1, "A")}), False, 1},
      {"height 201 in record 1", SpriteFileBytes({Good(1, 201, "A")}), False, 1},
      {"width 321 in record 3", after_two(SpriteFileBytes({Good(321, 1, "C")})), False, 2},
      {"height 201 in record 3", after_two(SpriteFileBytes({Good(1, 201, "C")})), False, 2},
      {"record 1 cut in its pixels", cut(SpriteFileBytes({Good(4, 4, "A")}), 5), False, 1},
      {"record 1 cut in its name", SpriteFileBytes({Good(4, 4, "A")}).substr(0, 20), False, 1},
      {"record 3 cut in its pixels", cut(after_two(SpriteFileBytes({Good(4, 4, "C")})), 1), False, 2},
      {"record 3 cut in its height", after_two(SpriteFileBytes({Good(4, 4, "C")}).substr(0, 6)), False, 2},
      {"300 x 200 in a 100-byte file", huge, False, 1},
      {"300 x 200 as record 3", after_two(huge), False, 2},
      {"sizeOfData past the end, record 1", SpriteFileBytes({{2, 2, "A", Numbered(2, 2, 1), 1000}}), False, 1},
      {"sizeOfData past the end, record 3", after_two(SpriteFileBytes({{2, 2, "C", Numbered(2, 2, 1), 5}})), False, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SprStatus = kUnchanged;
    EXPECT_EQ(Load(r.bytes), r.result);
    EXPECT_EQ(SprStatus, r.status);
    if (r.result == True) {
      EXPECT_EQ(head_, nullptr);       // no list
      EXPECT_EQ(cursor_, &unset_);     // and the cursor where it was
    }
  }

  // No file to read at all: the status is left as it was.
  for (const std::string& name : {std::string(), MissingFile()}) {
    SCOPED_TRACE(name.empty() ? "empty file name" : "missing file");
    SprStatus = kUnchanged;
    SpriteList head = nullptr, cursor = &unset_;
    EXPECT_EQ(LoadSprite(name.c_str(), &cursor, &head), False);
    EXPECT_EQ(SprStatus, kUnchanged);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(cursor, &unset_);
  }
}

TEST_F(SpriteLoader, ARecordStoringMoreOrFewerBytesThanItsPicture) {
  struct Row {
    const char* name;
    std::vector<SpriteRecord> file;
  };
  // sizeOfData stored as 10 for a 4 x 4 picture, or 7 for a 2 x 2 one; the record holds that many bytes.
  const Row rows[] = {
      {"fewer, then another record", {{4, 4, "A", Numbered(10, 1, 1), 10}, Good(3, 2, "B", 100)}},
      {"fewer, the last record", {Good(3, 2, "A", 100), {4, 4, "B", Numbered(10, 1, 1), 10}}},
      {"more, then another record", {{2, 2, "A", Numbered(7, 1, 1), 7}, Good(3, 2, "B", 100)}},
      {"more, the last record", {Good(3, 2, "A", 100), {2, 2, "B", Numbered(7, 1, 1), 7}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const boolean loaded = Load(SpriteFileBytes(r.file));
    EXPECT_EQ(loaded, True);
    EXPECT_EQ(SprStatus, 2);
    const std::vector<SpriteList> list = Entries(head_);
    if (loaded != True || list.size() != 2) {
      ADD_FAILURE() << list.size() << " entries loaded";
      continue;
    }
    for (size_t i = 0; i < 2; ++i) {
      const SpriteRecord& rec = r.file[i];
      const size_t picture = static_cast<size_t>(rec.width) * rec.height;
      // The picture's bytes as stored; a shorter record leaves the rest transparent.
      std::vector<uint8_t> want(picture, 0);
      std::copy_n(rec.pixels.begin(), std::min(picture, rec.pixels.size()), want.begin());
      EXPECT_STREQ(list[i]->info, rec.name.c_str());
      EXPECT_EQ(list[i]->width, rec.width);
      EXPECT_EQ(list[i]->height, rec.height);
      EXPECT_EQ(std::vector<uint8_t>(list[i]->data, list[i]->data + picture), want) << rec.name;
    }
  }
}

class SpriteListCursor : public SpriteLoader {};

TEST_F(SpriteListCursor, NamesAreFoundExactlyFromTheHead) {
  const char* names[] = {"GOAL BRICK 2", "GOAL BRICK", "goal brick", "MR. HAPPY", "GOAL BRICK", "LAST"};
  std::vector<SpriteRecord> file;
  for (const char* n : names) file.push_back(Good(1, 1, n));
  ASSERT_EQ(Load(SpriteFileBytes(file)), True);
  const std::vector<SpriteList> list = Entries(head_);
  struct Row {
    const char* name;
    int entry;  // -1: not found
  };
  const Row rows[] = {
      {"GOAL BRICK", 1}, {"GOAL BRICK 2", 0}, {"goal brick", 2}, {"LAST", 5},
      {"GOAL BRIC", -1}, {"GOAL BRICK ", -1}, {"Mr. Happy", -1}, {"", -1}, {"NOT THERE", -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SpriteList cursor = list[4];  // the search starts at the head, wherever the cursor is
    char result = MoveSpriteListToInfo(&cursor, &head_, r.name);
    if (r.entry < 0) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(cursor, list[4]);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(cursor, list[static_cast<size_t>(r.entry)]);
    }
  }
}

TEST_F(SpriteListCursor, StepsForwardAndSticksOnTheLastEntry) {
  ASSERT_EQ(Load(SpriteFileBytes({Good(1, 1, "A"), Good(1, 1, "B"), Good(1, 1, "C")})), True);
  SpriteList cursor = head_;
  EXPECT_EQ(MoveSpriteListForward(&cursor), True);
  EXPECT_STREQ(cursor->info, "B");
  EXPECT_EQ(MoveSpriteListForward(&cursor), True);
  EXPECT_STREQ(cursor->info, "C");
  EXPECT_EQ(MoveSpriteListForward(&cursor), False);
  EXPECT_STREQ(cursor->info, "C");
  EXPECT_EQ(MoveSpriteListForward(&cursor), False);
  EXPECT_STREQ(cursor->info, "C");
}

// ---- Fonts --------------------------------------------------------------------------------

constexpr uint32_t kGlyphW = 5, kGlyphH = 7;
constexpr int kLastCode = 'B';  // the font's records: codes 1 to 'B'
constexpr uint8_t kBackground = 70;

// 'A' is solid ink (stored as 9); 'B' a checkerboard (stored as 1); every other code blank.
std::vector<uint8_t> GlyphInk(int code) {
  std::vector<uint8_t> p(kGlyphW * kGlyphH, 0);
  for (uint32_t j = 0; j < kGlyphH; ++j)
    for (uint32_t k = 0; k < kGlyphW; ++k) {
      if (code == 'A') p[j * kGlyphW + k] = 9;
      if (code == 'B' && (j + k) % 2 == 0) p[j * kGlyphW + k] = 1;
    }
  return p;
}

std::string FontBytes(uint32_t first_width = kGlyphW) {
  std::vector<SpriteRecord> file;
  for (int code = 1; code <= kLastCode; ++code) {
    uint32_t w = code == 1 ? first_width : kGlyphW;
    std::vector<uint8_t> ink = code == 1 ? std::vector<uint8_t>(w * kGlyphH, 0) : GlyphInk(code);
    file.push_back({w, kGlyphH, "CHAR " + std::to_string(code), ink});
  }
  return SpriteFileBytes(file);
}

// A glyph as it should land: its top-left at byte 320 row + column of the buffer.
struct Placed {
  int code;
  int column, row;
};

// The frame that drawing these glyphs in col over the background gives, bytes from limit on
// left as they were.
std::vector<uint8_t> Expected(const std::vector<Placed>& glyphs, uint8_t col, size_t bytes, long limit) {
  std::vector<uint8_t> img(bytes, kBackground);
  for (const Placed& g : glyphs) {
    const std::vector<uint8_t> ink = GlyphInk(g.code);
    for (uint32_t j = 0; j < kGlyphH; ++j)
      for (uint32_t k = 0; k < kGlyphW; ++k) {
        long at = 320L * (g.row + static_cast<long>(j)) + g.column + static_cast<long>(k);
        if (ink[j * kGlyphW + k] && at >= 0 && at < limit) img[static_cast<size_t>(at)] = col;
      }
  }
  return img;
}

class SolidFontTest : public GameTest {
 protected:
  void TearDown() override {
    FreeSpriteList(font_.head);
    GameTest::TearDown();
  }
  SolidFont font_{};
};

TEST_F(SolidFontTest, LoadTakesTheFirstGlyphsWidth) {
  ASSERT_EQ(LoadSolidFont(WriteFile("w4.fnt", FontBytes(4)).c_str(), &font_), True);
  EXPECT_EQ(font_.width, 4);
  EXPECT_EQ(font_.current, font_.head);
  EXPECT_STREQ(font_.head->info, "CHAR 1");
  FreeSpriteList(font_.head);
  font_ = SolidFont{};

  ASSERT_EQ(LoadSolidFont(WriteFile("w5.fnt", FontBytes()).c_str(), &font_), True);
  EXPECT_EQ(font_.width, 5);

  for (const std::string& path : {WriteFile("empty.fnt", ""), MissingFile()}) {
    SCOPED_TRACE(path);
    SolidFont none{};
    EXPECT_EQ(LoadSolidFont(path.c_str(), &none), False);  // no glyph to draw with
    FreeSpriteList(none.head);
  }
}

TEST_F(SolidFontTest, TextPaintsGlyphMasksAlongThePen) {
  ASSERT_EQ(LoadSolidFont(WriteFile("std.fnt", FontBytes()).c_str(), &font_), True);
  struct Row {
    const char* text;
    int x, y;
    char col;
    std::vector<Placed> glyphs;
  };
  const Row rows[] = {
      {"AB", 10, 20, 55, {{'A', 9, 20}, {'B', 15, 20}}},      // columns 9..13 and 15..19
      {" A", 10, 20, 55, {{'A', 15, 20}}},                    // a space only moves the pen
      {"A A", 10, 20, 55, {{'A', 9, 20}, {'A', 21, 20}}},
      {"\x1f" "A", 10, 20, 55, {{'A', 15, 20}}},              // a blank placeholder code
      {"", 10, 20, 55, {}},
      {"A", 10, 20, 0, {{'A', 9, 20}}},                       // colour 0 paints index 0
      {"Z", 10, 20, 55, {{'B', 9, 20}}},                      // past the last record: the last
      {"\xC8", 10, 20, 55, {{'B', 9, 20}}},                   // code 200
      {"A", 1, 0, 55, {{'A', 0, 0}}},
      {"A", 318, 20, 55, {{'A', 317, 20}}},                   // runs on into the next row
      {"A", 100, 250, 55, {{'A', 99, 250}}},                  // Vaddr2's spare rows
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << '"' << r.text << "\" at (" << r.x << ", " << r.y << ")");
    std::memset(Vaddr2, kBackground, kVaddr2Bytes);
    EraseColor = 123;
    OutSolidText(r.x, r.y, r.text, &font_, r.col, Vaddr2);
    EXPECT_EQ(EraseColor, 123);
    const std::vector<uint8_t> want = Expected(r.glyphs, static_cast<uint8_t>(r.col), kVaddr2Bytes, kVaddr2Bytes);
    EXPECT_TRUE(SameBytes(0, kVaddr2Bytes, [](long i) { return static_cast<uint8_t>(Vaddr2[i]); },
                          [&](long i) { return want[static_cast<size_t>(i)]; }));
  }
}

TEST_F(SolidFontTest, TextRunningPastTheEndOfTheBufferStaysInsideIt) {
  ASSERT_EQ(LoadSolidFont(WriteFile("std.fnt", FontBytes()).c_str(), &font_), True);
  constexpr size_t kBlock = 100000;  // Vaddr2's bytes and a guard after them
  std::vector<char> block(kBlock);
  Vaddr2 = block.data();
  struct Row {
    int x, y;
    std::vector<Placed> glyphs;
  };
  const Row rows[] = {
      {150, 260, {{'A', 149, 260}, {'B', 155, 260}}},  // rows 263 on are past the end
      {158, 262, {{'A', 157, 262}}},                   // the end falls inside a glyph's row
      {10, 300, {{'A', 9, 300}}},                      // wholly past the end
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "at (" << r.x << ", " << r.y << ")");
    std::fill(block.begin(), block.end(), static_cast<char>(kBackground));
    OutSolidText(r.x, r.y, r.glyphs.size() == 2 ? "AB" : "A", &font_, 55, Vaddr2);
    const std::vector<uint8_t> want = Expected(r.glyphs, 55, kBlock, kVaddr2Bytes);
    EXPECT_TRUE(SameBytes(0, kBlock, [&](long i) { return static_cast<uint8_t>(block[static_cast<size_t>(i)]); },
                          [&](long i) { return want[static_cast<size_t>(i)]; }));
  }
}

}  // namespace
}  // namespace vumo_test
