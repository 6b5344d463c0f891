// Tests of mkdata, the tool that makes the game's data files: sprite records byte for byte,
// the refusals of sprite sources and of the catalogue, fonts, the palette, the rendered
// sound effects, the default configuration and the shipped sources as a whole.
// Depends on: tools/mkdata (vumo_mkdata_lib), GoogleTest. Owns: no globals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/scratch.h"
#include "tools/mkdata/catalogue.h"
#include "tools/mkdata/datafiles.h"
#include "tools/mkdata/palette.h"
#include "tools/mkdata/sounds.h"
#include "tools/mkdata/sprites.h"

namespace mkdata {
namespace {

// The repository's assets/, found from this file's place in tests/.
std::string AssetsDir() {
  // Needs a forward slash in __FILE__. With none, rfind returns npos and substr keeps the whole
  // name, so the path would run through the source file itself instead of its folder.
  std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/../assets";
}

// ---------------------------------------------------------------------------------------
// Sprite sources

TEST(MkdataSprites, RecordBytesFollowTheFileFormat) {
  const char* src =
      "# two pictures\n"
      "legend B 240\n"
      "sprite \"AB\" 2 3   # a name, a size\n"
      "B.\n"
      ".B\n"
      "BB\n"
      "\n"
      "legend B 7         # B changes from here on\n"
      "sprite \"C D\" 1 1\n"
      "B\n";
  Diags diags;
  std::vector<SpriteRecord> recs = ParseSprites(src, "s.txt", diags);
  // GoogleTest evaluates the streamed text only when the assertion fails, so diags[0] is not
  // touched while diags is empty. The other checks of this form rely on the same thing.
  ASSERT_TRUE(diags.empty()) << diags[0].str();
  std::vector<uint8_t> bytes = EncodeSpriteFile(recs);
  // Width and height are 4-byte little-endian numbers, followed by a 31-byte name field. The name
  // begins at byte 8, so the resize to 8 + 31 fills bytes 10 to 38 with zeros.
  std::vector<uint8_t> want = {2, 0, 0, 0, 3, 0, 0, 0, 'A', 'B'};
  want.resize(8 + 31, 0);                                     // name padded with NULs
  // A 4-byte pixel count comes first, 2 x 3 = 6, then the rows from the top, left to right. "B.",
  // ".B" and "BB" become 240 0, 0 240 and 240 240, with 0 for transparent.
  for (int b : {6, 0, 0, 0, 240, 0, 0, 240, 240, 240}) want.push_back(b);
  for (int b : {1, 0, 0, 0, 1, 0, 0, 0, int{'C'}, int{' '}, int{'D'}}) want.push_back(b);
  // "C D" has put 3 of the 31 name bytes in place, so 28 zeros remain. The space inside the name
  // is stored like any other character.
  want.resize(want.size() + 31 - 3, 0);
  for (int b : {1, 0, 0, 0, 7}) want.push_back(b);
  EXPECT_EQ(bytes, want);
  EXPECT_EQ(recs[1].line, 9);
}

// One source and the message it must bring, shared by the sprite, font and recipe tests. Lines
// count from 1. In the recipe table an empty fragment turns the case round: the source must then
// be accepted.
struct SourceCase {
  const char* source;
  const char* fragment;  // part of the message
  int line;
};

TEST(MkdataSprites, BadSourcesNameTheLineAndTheFault) {
  const SourceCase cases[] = {
      {"legend a 256\n", "0..255", 1},
      {"legend a -1\n", "0..255", 1},
      {"legend . 5\n", "always transparent", 1},
      {"legend ab 5\n", "one printable character", 1},
      {"sprite \"X\" 3 2\n...\n....\n", "row 2 of sprite \"X\" has 4 characters", 3},
      {"sprite \"X\" 3 1\n.Q.\n", "'Q' in row 1 of sprite \"X\" stands for no colour", 2},
      {"sprite \"X\" 3 2\n...\n", "ends after 1 of its 2 rows", 2},
      {"sprite \"X\" 3 1\n. ..\n", "may not contain spaces", 2},
      {"sprite \"X\" 321 1\n", "outside 1..320", 1},
      {"sprite \"X\" 1 201\n", "outside 1..320", 1},
      {"sprite \"X\" 0 1\n", "outside 1..320", 1},
      {"sprite \"\" 1 1\n.\n", "names have 1 to 30", 1},
      {"sprite \"1234567890123456789012345678901\" 1 1\n.\n", "has 31 characters", 1},
      {"sprite X 1 1\n.\n", "name in double quotes", 1},
      {"# fine\n\npicture \"X\" 1 1\n", "unknown statement \"picture\"", 3},
      {"sprite \"X\" 2 1\n..\n..\n", "does sprite \"X\" have more rows than its height?", 3},
  };
  for (const SourceCase& c : cases) {
    Diags diags;
    // The returned records are ignored, as the refusal shows in diags alone.
    ParseSprites(c.source, "s.txt", diags);
    ASSERT_EQ(diags.size(), 1u) << c.source;
    EXPECT_NE(diags[0].what.find(c.fragment), std::string::npos) << diags[0].str();
    EXPECT_EQ(diags[0].line, c.line) << diags[0].str();
    EXPECT_EQ(diags[0].file, "s.txt");
  }
}

// ---------------------------------------------------------------------------------------
// The catalogue: a small source that holds every entry the game looks for, then one
// break of it at a time.

struct Pic {
  std::string name;
  // The colour is a palette index. SourceOf writes it as the legend for 'a' just before the
  // sprite, so a picture has this one colour besides transparent.
  int width, height, colour;
  std::vector<std::string> rows;  // 'a' in colour, '.' transparent; empty: all 'a'
};

// Order is part of what is tested: the bricks, goal bricks, blobs and houses must follow their
// first entry directly, and BALL 1 must follow THE BALL. The cases below also use fixed places in
// this list, such as 3 for BALL 1 and 4 for TEMP BALL, so a new entry belongs after those or the
// cases must change with it.
std::vector<Pic> GoodCatalogue() {
  std::vector<std::string> paddle(20, "aaaaa");
  // Both paddles take this shape with its four corners transparent, which leaves pixels that the
  // mask case can paint on one paddle and not on the other.
  paddle.front() = paddle.back() = ".aaa.";
  std::vector<std::string> ball = {".aa.", "aaaa", "aaaa", ".aa."};
  std::vector<Pic> p = {
      {"BLUE PADDLE", 5, 20, 240, paddle}, {"GREEN PADDLE", 5, 20, 245, paddle},
      {"THE BALL", 4, 4, 248, ball},       {"BALL 1", 4, 4, 253, ball},
      {"TEMP BALL", 4, 4, 238, ball},      {"GOOF BALL", 3, 3, 120, {}},
  };
  // Colours run from 16 for BRICK 1 to 36 for BRICK 6.
  for (int i = 1; i <= 6; ++i) p.push_back({"BRICK " + std::to_string(i), 9, 11, 12 + 4 * i, {}});
  p.push_back({"GOAL BRICK", 4, 5, 48, {}});
  p.push_back({"GOAL BRICK 2", 4, 5, 44, {}});
  p.push_back({"GOAL BRICK 3", 4, 5, 40, {}});
  p.push_back({"BALL BLOB", 20, 16, 80, {}});
  for (int i = 1; i <= 9; ++i) p.push_back({"BLOB " + std::to_string(i), 20, 16, 81, {}});
  p.push_back({"HAPPY HOUSE", 24, 20, 96, {}});
  for (int i = 1; i <= 3; ++i) p.push_back({"HOUSE " + std::to_string(i), 24, 20, 97, {}});
  for (const char* n : {"MR. HAPPY"}) p.push_back({n, 5, 7, 108, {}});
  for (const char* n : {"ZOOM LEFT 1", "JUKE BOX", "POWER UP"}) p.push_back({n, 6, 6, 121, {}});
  for (const char* n : {"THE BLACK HOLE", "BALL BLOB READY", "HOSPITAL READY", "BALL BLOB AND HOSPITAL READY"})
    p.push_back({n, 8, 8, 112, {}});
  p.push_back({"CLOSED FOR BUSINESS", 20, 16, 1, {}});
  p.push_back({"HAPPY HOUSE IS ON THE CASE", 24, 20, 106, {}});
  return p;
}

// The source of pics, and the line of each sprite statement.
std::string SourceOf(const std::vector<Pic>& pics, std::vector<int>* lines) {
  std::string s = "# catalogue fixture\n";
  int line = 2;
  for (const Pic& p : pics) {
    s += "legend a " + std::to_string(p.colour) + "\n";
    s += "sprite \"" + p.name + "\" " + std::to_string(p.width) + " " + std::to_string(p.height) + "\n";
    // Appends without clearing. A second call with the same pics and the same vector therefore
    // leaves the earlier indices right, which the check in EachBreakIsRefusedAtItsEntry relies on.
    lines->push_back(line + 1);
    // A picture with its own rows needs at least height of them, or p.rows[r] reads past the end.
    // The cases that raise a height do so on pictures without rows, where the text is built from
    // width and height and stays consistent.
    for (int r = 0; r < p.height; ++r) s += (p.rows.empty() ? std::string(p.width, 'a') : p.rows[r]) + "\n";
    line += 2 + p.height;
  }
  return s;
}

Pic& Named(std::vector<Pic>& pics, const std::string& name) {
  // The name must be present, since the result of find_if is dereferenced unchecked. The reference
  // points into the vector and does not outlive an erase or a reallocation.
  return *std::find_if(pics.begin(), pics.end(), [&](const Pic& p) { return p.name == name; });
}

Diags CheckPics(const std::vector<Pic>& pics, std::vector<int>* lines) {
  Diags diags;
  std::string src = SourceOf(pics, lines);
  std::vector<SpriteRecord> recs = ParseSprites(src, "sprites.txt", diags);
  // The text itself must parse without complaint, so that what the caller finds in diags comes
  // from the catalogue check. ASSERT_TRUE cannot be used here because it returns without a value,
  // and this function returns Diags.
  EXPECT_TRUE(diags.empty()) << diags[0].str();
  // The line count goes along because a missing sprite has no line of its own; its message is
  // placed at the end of the file.
  CheckCatalogue(recs, "sprites.txt", static_cast<int>(SplitLines(src).size()), diags);
  return diags;
}

TEST(MkdataCatalogue, AGoodCatalogueIsTaken) {
  std::vector<int> lines;
  // The control for the cases that follow: they prove something only while the unbroken fixture
  // brings no message.
  Diags diags = CheckPics(GoodCatalogue(), &lines);
  EXPECT_TRUE(diags.empty()) << diags[0].str();
}

TEST(MkdataCatalogue, EachBreakIsRefusedAtItsEntry) {
  struct Case {
    const char* label;
    std::function<void(std::vector<Pic>&)> breakIt;
    const char* fragment;
    // Counted in the list after the break, not before it. Removing BRICK 6 moves GOAL BRICK from
    // index 12 to 11, hence the - 1 in that case.
    int at;  // index of the pic whose line the message names, -1: the end of the file
  };
  auto erase = [](std::vector<Pic>& p, const std::string& name) {
    // The name must exist, because erasing end() is undefined.
    p.erase(std::find_if(p.begin(), p.end(), [&](const Pic& q) { return q.name == name; }));
  };
  auto indexOf = [](const std::string& name) {
    // Searches a fresh, unbroken catalogue, so the result does not depend on the case being built.
    // An edit that removes an earlier entry needs its own correction.
    std::vector<Pic> g = GoodCatalogue();
    return static_cast<int>(std::find_if(g.begin(), g.end(), [&](const Pic& q) { return q.name == name; }) - g.begin());
  };
  // Every edit has to break one rule and no other, as exactly one message is allowed. That is why
  // the oversized ball box widens its nine frames and the closed mask too: with BALL BLOB alone at
  // 41, the frames would no longer match it and would bring messages of their own.
  const Case cases[] = {
      {"missing name", [&](std::vector<Pic>& p) { erase(p, "JUKE BOX"); }, "no sprite \"JUKE BOX\"", -1},
      {"brick run short", [&](std::vector<Pic>& p) { erase(p, "BRICK 6"); },
       "entry +5 after \"BRICK 1\" is \"GOAL BRICK\", another catalogue entry", indexOf("GOAL BRICK") - 1},
      {"run at the end of the file",
       [&](std::vector<Pic>& p) {
         // Copied before the erase, which would leave a reference pointing at another entry. The
         // list keeps its 39 entries, so the house lands at index 38, the place HAPPY HOUSE IS ON
         // THE CASE has in the good catalogue.
         Pic house = Named(p, "HAPPY HOUSE");
         erase(p, "HAPPY HOUSE");
         p.push_back(house);
       },
       "needs 3 entries right after it; the file ends after 0", indexOf("HAPPY HOUSE IS ON THE CASE")},
      {"temp ball not after ball 1", [&](std::vector<Pic>& p) { std::swap(p[3], p[4]); },
       "entry +1 after \"THE BALL\" is \"TEMP BALL\", another catalogue entry", 3},
      {"goal bricks out of order", [&](std::vector<Pic>& p) { std::swap(Named(p, "GOAL BRICK 2"), Named(p, "GOAL BRICK 3")); },
       "entry +1 after \"GOAL BRICK\" is \"GOAL BRICK 3\"; the game steps to \"GOAL BRICK 2\"", indexOf("GOAL BRICK 2")},
      {"duplicate name", [&](std::vector<Pic>& p) { p.push_back(Named(p, "MR. HAPPY")); },
       "\"MR. HAPPY\" given again", static_cast<int>(GoodCatalogue().size())},
      {"brick size", [&](std::vector<Pic>& p) { Named(p, "BRICK 3").height = 10; },
       "entry +2 after \"BRICK 1\") is 9x10; the game needs 9x11", indexOf("BRICK 3")},
      {"ball size", [&](std::vector<Pic>& p) { Named(p, "THE BALL").width = 5; for (auto& r : Named(p, "THE BALL").rows) r += "."; },
       "sprite \"THE BALL\" is 5x4; the game needs 4x4", indexOf("THE BALL")},
      {"temp ball size", [&](std::vector<Pic>& p) { Named(p, "TEMP BALL") = {"TEMP BALL", 3, 3, 237, {}}; },
       "sprite \"TEMP BALL\" is 3x3; the game needs 4x4", indexOf("TEMP BALL")},
      {"happy man too tall", [&](std::vector<Pic>& p) { Named(p, "MR. HAPPY").height = 8; },
       "is 5x8; the game needs 5x7", indexOf("MR. HAPPY")},
      {"black hole sign", [&](std::vector<Pic>& p) { Named(p, "HOSPITAL READY").width = 9; },
       "is 9x8; the game needs 8x8", indexOf("HOSPITAL READY")},
      {"ball box too big", [&](std::vector<Pic>& p) { Named(p, "BALL BLOB").width = 41; Named(p, "CLOSED FOR BUSINESS").width = 41; for (int i = 1; i <= 9; ++i) Named(p, "BLOB " + std::to_string(i)).width = 41; },
       "at most 40x40", indexOf("BALL BLOB")},
      {"ball box frame size", [&](std::vector<Pic>& p) { Named(p, "BLOB 4").height = 15; },
       "is 20x15; every frame has the size of \"BALL BLOB\", 20x16", indexOf("BLOB 4")},
      {"closed mask size", [&](std::vector<Pic>& p) { Named(p, "CLOSED FOR BUSINESS").width = 19; },
       "must have the size of \"BALL BLOB\", 20x16", indexOf("CLOSED FOR BUSINESS")},
      {"active house size", [&](std::vector<Pic>& p) { Named(p, "HAPPY HOUSE IS ON THE CASE").height = 21; },
       "must have the size of \"HAPPY HOUSE\", 24x20", indexOf("HAPPY HOUSE IS ON THE CASE")},
      {"right paddle mask", [&](std::vector<Pic>& p) { Named(p, "GREEN PADDLE").rows[19] = "aaaa."; },
       "paints pixel (0, 19) that \"BLUE PADDLE\" leaves transparent", 1},
      {"temp ball mask", [&](std::vector<Pic>& p) { Named(p, "TEMP BALL").rows[0] = "aaa."; },
       "paints pixel (0, 0) that \"THE BALL\" leaves transparent", indexOf("TEMP BALL")},
      {"left paddle colour", [&](std::vector<Pic>& p) { Named(p, "BLUE PADDLE").colour = 244; },
       "uses colour 244 at (1, 0); the left paddle draws only in 240-243", 0},
      {"ball 1 colour", [&](std::vector<Pic>& p) { Named(p, "BALL 1").colour = 251; },
       "uses colour 251 at (1, 0); ball 1 draws only in 252-255", 3},
      {"temp ball colour", [&](std::vector<Pic>& p) { Named(p, "TEMP BALL").colour = 240; },
       "a multi-ball ball draws only in 236-239", indexOf("TEMP BALL")},
  };
  for (const Case& c : cases) {
    std::vector<Pic> pics = GoodCatalogue();
    c.breakIt(pics);
    std::vector<int> lines;
    Diags diags = CheckPics(pics, &lines);
    // The message guards against an empty diags, because this assertion also fails when the break
    // went unnoticed and there is nothing to print.
    ASSERT_EQ(diags.size(), 1u) << c.label << (diags.empty() ? "" : ": " + diags[0].str() + " ...");
    EXPECT_NE(diags[0].what.find(c.fragment), std::string::npos) << c.label << ": " << diags[0].str();
    // For -1 the expected line is the source's line count, the same number CheckPics passed in.
    // Otherwise it is the line of the sprite statement that SourceOf noted for that index.
    int want = c.at < 0 ? static_cast<int>(SplitLines(SourceOf(pics, &lines)).size()) : lines[c.at];
    EXPECT_EQ(diags[0].line, want) << c.label << ": " << diags[0].str();
  }
}

// ---------------------------------------------------------------------------------------
// Fonts

std::string FontSource(int width, int height, const std::vector<std::string>& glyphs) {
  std::string s = "font " + std::to_string(width) + " " + std::to_string(height) + "\n";
  for (const std::string& g : glyphs) {
    s += "glyph " + g + "\n";
    // The top row alone is inked, so a glyph has as many ink pixels as it is wide: 3 of the 15 in
    // a 3x5 font.
    for (int r = 0; r < height; ++r) s += std::string(width, r == 0 ? 'X' : '.') + "\n";
  }
  return s;
}

TEST(MkdataFonts, CodesUpToTheLastGlyphWithBlanksBetween) {
  Diags diags;
  // The glyphs are given out of code order and in both notations, a quoted character or a decimal
  // code. ''' is the quote itself, code 39, and 90 is 'Z'.
  std::vector<SpriteRecord> recs = ParseFont(FontSource(3, 5, {"'A'", "'''", "90", "' '"}), "f.txt", {3, 5}, diags);
  ASSERT_TRUE(diags.empty()) << diags[0].str();
  // Records start at code 1, so code c is found at index c - 1 and the list ends at the highest
  // glyph given, 90.
  ASSERT_EQ(recs.size(), 90u);
  for (int code = 1; code <= 90; ++code) {
    const SpriteRecord& r = recs[code - 1];
    EXPECT_EQ(r.name, "CHAR " + std::to_string(code));
    EXPECT_EQ(r.width, 3);
    EXPECT_EQ(r.height, 5);
    bool drawn = code == 'A' || code == '\'' || code == 'Z' || code == ' ';
    int ink = static_cast<int>(std::count(r.pixels.begin(), r.pixels.end(), kInk));
    EXPECT_EQ(ink, drawn ? 3 : 0) << "code " << code;
    // With the ink count above, this leaves no room for a third pixel value: 12 zeros in a drawn
    // glyph, 15 in a blank one.
    EXPECT_EQ(static_cast<int>(std::count(r.pixels.begin(), r.pixels.end(), 0)), 15 - ink);
  }
}

TEST(MkdataFonts, RefusesWhatTheGameCannotWriteWith) {
  const SourceCase cases[] = {
      {"font 3 5\nglyph 'A'\nX..\n...\n...\n...\n...\n", "end at code 65; the game needs codes up to 'Z'", 7},
      {"font 5 7\n", "this font's glyphs are 3x5, not 5x7", 1},
      {"font 3 5\nglyph 10\n", "outside 32..255", 2},
      {"font 3 5\nglyph 'A'\nX.Y\n", "'Y' in row 1 of glyph 65", 3},
      {"font 3 5\nglyph 'Z'\n...\n...\n...\n...\n...\nglyph 90\n", "glyph 90 given again (first at line 2)", 8},
      {"glyph 'A'\n", "before the font statement", 1},
  };
  for (const SourceCase& c : cases) {
    Diags diags;
    ParseFont(c.source, "f.txt", {3, 5}, diags);
    ASSERT_EQ(diags.size(), 1u) << c.source;
    EXPECT_NE(diags[0].what.find(c.fragment), std::string::npos) << diags[0].str();
    EXPECT_EQ(diags[0].line, c.line) << diags[0].str();
  }
}

// ---------------------------------------------------------------------------------------
// The palette

// A palette that keeps every role: the playfield as black as the erase, near-white names on
// the health bars, pictures dark enough under the pause texts, a visible black hole, help
// texts that read on their page.
const char* kGoodPalette =
    "0 0 0 0\n"                                 // 1
    "1-11 ramp 40 40 40 38 38 38  # greys\n"    // 2
    "12 0 0 0  # the help pages' ground\n"      // 3
    "13-69 ramp 38 38 38 30 30 30\n"            // 4
    "70 0 0 1\n"                                // 5
    "71-239 ramp 28 28 28 40 40 40\n"           // 6
    "240 2 27 62\n"                             // 7
    "241 62 63 63\n"                            // 8
    "242-243 ramp 20 38 63 2 8 34\n"            // 9
    "244 12 33 8\n"                             // 10
    "245 62 63 62\n"                            // 11
    "246-247 ramp 18 44 14 2 18 2\n"            // 12
    "248-251 copy 240\n"                        // 13
    "252-255 copy 244\n";                       // 14

TEST(MkdataPalette, RampsCopiesAndEntries) {
  Diags diags;
  std::optional<Palette> pal = ParsePalette(kGoodPalette, "p.txt", diags);
  ASSERT_TRUE(pal) << diags[0].str();
  // An entry is three bytes in the order red, green, blue, starting at 3 x i.
  auto rgb = [&](int i) { return std::vector<int>{(*pal)[3 * i], (*pal)[3 * i + 1], (*pal)[3 * i + 2]}; };
  EXPECT_EQ(rgb(0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(rgb(1), (std::vector<int>{40, 40, 40}));
  // Both ends of a ramp are exact. Entries 13 to 69 make 56 steps, so the last one reaches 30 30
  // 30 without rounding.
  EXPECT_EQ(rgb(69), (std::vector<int>{30, 30, 30}));
  EXPECT_EQ(rgb(70), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(rgb(12), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(rgb(91), (std::vector<int>{29, 29, 29}));  // 28 + 12 x 20/168 = 29.43
  EXPECT_EQ(rgb(92), (std::vector<int>{30, 30, 30}));  // 28 + 12 x 21/168 = 29.5: halves go up
  EXPECT_EQ(rgb(239), (std::vector<int>{40, 40, 40}));
  EXPECT_EQ(rgb(241), (std::vector<int>{62, 63, 63}));
  EXPECT_EQ(rgb(243), (std::vector<int>{2, 8, 34}));
  // A copy line names only the first entry of its source. "248-251 copy 240" takes 240 to 243 in
  // turn, and "252-255 copy 244" takes 244 to 247, so all eight differ by the same offset.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(rgb(248 + k), rgb(240 + k));
}

TEST(MkdataPalette, ContrastIsTheRatioOfRelativeLuminances) {
  // Black and white are the exact ends of the scale. Pure blue gives its weight alone, and the
  // grey of 10 tests the linear part of the sRGB curve, as 10 / 255 = 0.039 lies just under the
  // 0.04045 where the power curve begins.
  EXPECT_DOUBLE_EQ(Luminance(0, 0, 0), 0.0);
  EXPECT_DOUBLE_EQ(Luminance(255, 255, 255), 1.0);
  EXPECT_NEAR(Luminance(0, 0, 255), 0.0722, 1e-12);
  EXPECT_NEAR(Luminance(128, 128, 128), 0.2158605, 1e-6);
  EXPECT_NEAR(Luminance(10, 10, 10), 10 / 255.0 / 12.92, 1e-12);  // the linear toe
  // The ratio is (lighter + 0.05) / (darker + 0.05), here 1.05 / 0.05 = 21. The order of the
  // arguments must not matter. For grey 118 the luminance is about 0.181, and 0.231 / 0.05 gives
  // 4.62.
  EXPECT_DOUBLE_EQ(Contrast(1.0, 0.0), 21.0);
  EXPECT_DOUBLE_EQ(Contrast(0.0, 1.0), 21.0);
  EXPECT_NEAR(Contrast(Luminance(118, 118, 118), 0.0), 4.62, 0.01);  // 4.5:1 needs 117 at least
  // The DAC's 6-bit components as the screen shows them: 32 is (32 x 255 + 31) / 63 = 130.
  EXPECT_DOUBLE_EQ(Luminance6(32, 0, 63), Luminance(130, 0, 255));
}

TEST(MkdataPalette, RefusesBrokenTables) {
  auto edit = [](const std::string& from, const std::string& to) {
    std::string s = kGoodPalette;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  const struct {
    std::string source;
    const char* fragment;
    int line;
  } cases[] = {
      {edit("70 0 0 1\n", "\n"), "entry 70 not given", 14},
      {edit("71-239", "72-239"), "entry 71 not given", 14},
      {edit("70 0 0 1", "70 0 0 64"), "component 64 outside 0..63", 5},
      {std::string(kGoodPalette) + "5 1 1 1\n", "entry 5 given again (first at line 2)", 15},
      {edit("248-251 copy 240", "248-251 ramp 40 52 63 4 12 41"), "entry 251 must equal entry 243", 13},
      {edit("252-255 copy 244", "252-255 copy 240"), "entry 252 must equal entry 244", 14},
      {edit("0 0 0 0", "0 0 0 1"), "entry 0 must be black", 1},
      {edit("70 0 0 1", "70 63 63 63"), "frame (64) must be lighter", 4},
      {edit("71-239", "71-239 bend"), "followed by \"ramp\" or \"copy\"", 6},
      {edit("70 0 0 1", "256 0 0 1"), "\"256\" is not an entry", 5},
      // The colour roles beyond the numbers' form.
      {edit("70 0 0 1", "70 0 0 2"), "playfield (70) must look as black as the erase colour", 5},
      {edit("241 62 63 63", "241 50 55 60"), "entry 241 on entry 240 (player 1's name, over the health bar)", 8},
      {edit("244 12 33 8", "244 8 28 8"), "entry 244 on entry 0 (player 2's score, over black)", 10},
      {edit("13-69 ramp 38 38 38 30 30 30", "13-69 ramp 38 38 38 10 10 10"), "entry 60 on entry 0", 4},
      {edit("28 28 28 40 40 40", "28 28 28 50 50 50"), "entry 236, dimmed by the pause, leaves its white text", 6},
      {edit("71-239 ramp 28 28 28", "71-239 ramp 10 10 10"), "entry 112 (the black hole's ring)", 6},
      {edit("12 0 0 0", "12 20 20 20"), "entry 57 on entry 12 (help text, over the help page)", 4},
  };
  for (const auto& c : cases) {
    Diags diags;
    EXPECT_FALSE(ParsePalette(c.source, "p.txt", diags)) << c.fragment;
    ASSERT_FALSE(diags.empty()) << c.fragment;
    bool found = false;
    // Any message may match, not just the first, since one edit can break several rules:
    // renumbering entry 70 as 256 gives an invalid entry and also leaves 70 without a colour.
    for (const Diag& d : diags) found = found || (d.what.find(c.fragment) != std::string::npos && d.line == c.line);
    EXPECT_TRUE(found) << c.fragment << " at line " << c.line << "; first message: " << diags[0].str();
  }
}

// ---------------------------------------------------------------------------------------
// Sound effects

std::optional<SoundSet> ShippedSounds(Diags& diags) {
  std::optional<std::string> text = ReadFile(AssetsDir() + "/sounds.txt");
  EXPECT_TRUE(text);
  if (!text) return std::nullopt;
  return ParseSounds(*text, "sounds.txt", diags);
}

TEST(MkdataSounds, ShippedEffectsFitTheirRecordsWithoutClipping) {
  Diags diags;
  std::optional<SoundSet> sounds = ShippedSounds(diags);
  ASSERT_TRUE(sounds) << diags[0].str();
  for (int n = 0; n < kEffects; ++n) {
    const std::vector<uint8_t>& s = (*sounds)[n].samples;
    ASSERT_GE(s.size(), 1u) << "effect " << n;
    EXPECT_EQ(s.back(), kSilence) << "effect " << n << " ends off the centre";
    auto [lo, hi] = std::minmax_element(s.begin(), s.end());
    // A sample at 0 or 255 would mean the sum reached the rails: 128 +- 127 is the most.
    EXPECT_GE(*lo, 1) << "effect " << n;
    EXPECT_LE(*hi, 255) << "effect " << n;
    // The peak is a fraction of full scale, so a sum above 1.0 would not fit between the rails.
    EXPECT_LE((*sounds)[n].peak, 1.0) << "effect " << n;
    EXPECT_GT(*hi - *lo, 20) << "effect " << n << " is nearly silent";
  }
  // The sound test's jingle lasts 1 to 2 seconds; the brick click is short.
  EXPECT_GE((*sounds)[13].samples.size(), static_cast<size_t>(kSampleRate));
  EXPECT_LE((*sounds)[13].samples.size(), static_cast<size_t>(2 * kSampleRate));
  // At 5013 samples a second, 0.05 seconds allows 250 samples.
  EXPECT_LE((*sounds)[0].samples.size(), static_cast<size_t>(0.05 * kSampleRate));
  EXPECT_NE((*sounds)[3].samples, (*sounds)[12].samples);  // the two misses sound apart

  // The file is read back as a plain chain of records: a 4-byte frequency, a 4-byte length, then
  // that many samples. There is no index, so a wrong length puts every later header in the wrong
  // place.
  std::vector<uint8_t> file = EncodeSoundFile(*sounds);
  size_t at = 0;
  for (int n = 0; n < kEffects; ++n) {
    // Checked before the header is read, which also catches a previous length that points beyond
    // the file.
    ASSERT_LE(at + 8, file.size());
    // The top byte is widened to uint32_t first, because shifting an int left by 24 can overflow
    // when the byte is 128 or more. The lower three bytes fit in an int.
    uint32_t freq = file[at] | file[at + 1] << 8 | file[at + 2] << 16 | static_cast<uint32_t>(file[at + 3]) << 24;
    uint32_t length = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | static_cast<uint32_t>(file[at + 7]) << 24;
    EXPECT_EQ(freq, 5013u);
    EXPECT_EQ(length, (*sounds)[n].samples.size());
    at += 8 + length;
  }
  // The last record must end exactly at the end of the file, with nothing left over.
  EXPECT_EQ(at, file.size());

  Diags again;
  std::optional<SoundSet> second = ShippedSounds(again);
  ASSERT_TRUE(second);
  EXPECT_EQ(EncodeSoundFile(*second), file);  // seeded noise: the same bytes every run
}

// Fourteen one-line effects, with `effect` n replaced by body.
std::string Recipes(int n, const std::string& body) {
  std::string s;
  for (int i = 0; i < kEffects; ++i)
    s += i == n ? body : "effect " + std::to_string(i) + " tick\n  sine 1000 10\n";
  return s;
}

TEST(MkdataSounds, ATonePlaysAtItsPitchAndLength) {
  Diags diags;
  // Without attack and decay the level stays even from start to end, so crossings can be counted
  // and the peak compared with the volume directly.
  std::optional<SoundSet> set = ParseSounds(Recipes(5, "effect 5 test\n  sine 250.6683 1000 vol 40 attack 0 decay 0\n"), "t.txt", diags);
  ASSERT_TRUE(set) << diags[0].str();
  const std::vector<uint8_t>& s = (*set)[5].samples;
  EXPECT_EQ(s.size(), 5013u);
  int rises = 0;  // upward crossings of the centre: one a period
  // A sample exactly on the centre ends a rise and cannot begin another, so a period counts once
  // even when it touches the centre. 5013 samples at 20 a period are 250.65 periods, which the
  // tolerance of 1 around 251 covers.
  for (size_t i = 1; i < s.size(); ++i) rises += s[i - 1] < kSilence && s[i] >= kSilence;
  EXPECT_NEAR(rises, 251, 1);  // 20 samples a period: the peaks fall on samples
  // Volume 40 is 0.4 of the 127 steps above the centre, so the peak should be near 178.8; the
  // tolerance leaves room for rounding.
  EXPECT_NEAR(*std::max_element(s.begin(), s.end()), 128 + 0.4 * 127, 1.5);
}

TEST(MkdataSounds, RecipeErrorsNameTheirLine) {
  const SourceCase cases[] = {
      {"effect 4 loud\n  square 400 50 vol 60\n  layer\n  square 400 50 vol 60\n", "would clip", 9},
      {"effect 4 x\n  hum 400 50\n", "unknown statement \"hum\"", 10},
      {"effect 4 x\n  sine 3000 50\n", "frequency 3000 Hz outside", 10},
      {"effect 4 x\n  sine H4 50\n", "expected a frequency", 10},
      {"effect 4 x\n  sine 400 20 attack 15 decay 15\n", "longer than the tone", 10},
      {"effect 4 x\n  sine 400 20 wobble 3\n", "unknown option \"wobble\"", 10},
      {"effect 4 x\n  sine 400 20 vol 120\n", "vol needs a number 0 to 100", 10},
      {"effect 4 x\n  rest 30\n", "", 9},
      {"effect 4 x\neffect 3 y\n", "effect 3 given again", 10},
  };
  for (const SourceCase& c : cases) {
    Diags diags;
    std::optional<SoundSet> set = ParseSounds(Recipes(4, c.source), "t.txt", diags);
    if (c.fragment[0] == '\0') {  // a layer of rests only: silent, but a valid effect
      ASSERT_TRUE(set) << diags[0].str();
      // 30 ms at 5013 samples a second is 150.39, cut to 150 samples, all at the centre.
      EXPECT_EQ((*set)[4].samples, std::vector<uint8_t>(150, kSilence));
      continue;
    }
    EXPECT_FALSE(set) << c.source;
    ASSERT_FALSE(diags.empty()) << c.source;
    // Only the first message is compared, since a fault can bring others after it: an effect whose
    // one tone is refused is also left without sound.
    EXPECT_NE(diags[0].what.find(c.fragment), std::string::npos) << diags[0].str();
    EXPECT_EQ(diags[0].line, c.line) << diags[0].str();
  }
  Diags diags;
  std::string missing = Recipes(4, "");
  EXPECT_FALSE(ParseSounds(missing, "t.txt", diags));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_NE(diags[0].what.find("effect 4 has no recipe"), std::string::npos) << diags[0].str();
}

// ---------------------------------------------------------------------------------------
// The configuration and the whole run

TEST(MkdataFiles, DefaultConfigurationBytes) {
  // Comparing whole vectors fixes the length at 20 bytes as well as the content, so an added field
  // fails here too.
  EXPECT_EQ(DefaultConfig(), (std::vector<uint8_t>{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x02, 0, 0, 2, 0, 0, 0}));
}

#ifdef VUMO_TEST_TMP
// A fresh, empty folder under the tests' scratch folder.
std::string FreshDir(const std::string& name) { return vumo_test::ScratchFolder(name).string(); }

TEST(MkdataFiles, ShippedSourcesMakeAllSixFiles) {
  Diags diags;
  std::vector<DataFile> files = MakeDataFiles(AssetsDir(), diags);
  // Lists all messages and lets the test go on, where an assertion on diags would stop at the
  // first.
  for (const Diag& d : diags) ADD_FAILURE() << d.str();
  std::string out = FreshDir("mkdata_out");
  std::string error;
  ASSERT_TRUE(WriteDataFiles(out, files, &error)) << error;
  std::vector<std::string> onDisk;  // everything in the folder: no temporary file is left
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    std::string name = entry.path().filename().string();
    onDisk.push_back(name);
    auto made = std::find_if(files.begin(), files.end(), [&](const DataFile& f) { return f.name == name; });
    // Has to be fatal, because made is dereferenced next. A file on disk that MakeDataFiles did
    // not return ends the test here.
    ASSERT_NE(made, files.end()) << name;
    EXPECT_EQ(ReadFile(entry.path().string()), std::string(made->bytes.begin(), made->bytes.end())) << name;
  }
  // A directory iterator gives no fixed order. Sorted by bytes, '!' comes before '.', which puts
  // vumo!.cfg and vumo!.snd ahead of vumo.pal.
  std::sort(onDisk.begin(), onDisk.end());
  EXPECT_EQ(onDisk, (std::vector<std::string>{"std.fnt", "tiny.fnt", "vumo!.cfg", "vumo!.snd", "vumo.pal", "vumo.spr"}));
}

// A rebuild makes the data files again, but the settings file holds the player's own
// settings: the default is written only where there is none.
TEST(MkdataFiles, TheSettingsFileIsWrittenOnlyWhereThereIsNone) {
  struct Case {
    const char* what;
    const char* before;  // the folder's vumo!.cfg, or null for none
    std::string after;
  };
  const std::vector<uint8_t> def = DefaultConfig();
  // A string, to compare directly with what ReadFile returns.
  const std::string defaults(def.begin(), def.end());
  const Case cases[] = {
      {"a new folder", nullptr, defaults},
      {"the player's settings", "the player's own", "the player's own"},
      {"an empty file", "", ""},
  };
  Diags diags;
  std::vector<DataFile> files = MakeDataFiles(AssetsDir(), diags);
  ASSERT_TRUE(diags.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out = FreshDir("mkdata_keep");
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // WriteDataFiles runs. An empty string is not null, so that case does create a file, of zero
    // bytes, and it must stay empty: what counts is that the file exists, not what it holds.
    if (c.before) std::ofstream(out + "/vumo!.cfg") << c.before;
    std::ofstream(out + "/vumo.pal") << "an old palette";
    std::string error;
    ASSERT_TRUE(WriteDataFiles(out, files, &error)) << error;
    EXPECT_EQ(ReadFile(out + "/vumo!.cfg"), c.after);
    // 256 entries of 3 bytes make 768, so the old text must have been replaced.
    EXPECT_EQ(ReadFile(out + "/vumo.pal").value_or("").size(), 768u);  // the made files are made anew
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
      (void)entry;
      ++entries;
    }
    EXPECT_EQ(entries, 6u);  // and no temporary file is left
  }
}

TEST(MkdataFiles, ABrokenSourceMakesNothing) {
  std::string dir = FreshDir("mkdata_broken");
  // copy_file takes regular files only and throws on a folder, so this needs assets/ to stay flat.
  for (const auto& entry : std::filesystem::directory_iterator(AssetsDir()))
    std::filesystem::copy_file(entry.path(), std::filesystem::path(dir) / entry.path().filename());
  // Appending keeps the shipped table whole and makes the extra entry its single fault. The
  // shipped palette must end with a newline, or the text would join its last line.
  std::ofstream(dir + "/palette.txt", std::ios::app) << "300 1 2 3\n";
  Diags diags;
  std::vector<DataFile> files = MakeDataFiles(dir, diags);
  // All or nothing: the sprites, fonts and sounds in this folder are intact, but the one palette
  // fault withholds their files too.
  EXPECT_TRUE(files.empty());
  ASSERT_EQ(diags.size(), 1u);
  // MakeDataFiles reports the path it was given with the file's name added, unlike the parser
  // tests above, which pass a bare name.
  EXPECT_EQ(diags[0].file, dir + "/palette.txt");
  EXPECT_NE(diags[0].what.find("\"300\" is not an entry"), std::string::npos) << diags[0].str();
}
#endif

}  // namespace
}  // namespace mkdata
