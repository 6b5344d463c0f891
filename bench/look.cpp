// The look of a match as a player meets it, measured on the game's own headless screenshots.
// One key script pauses a match and asks to cancel it while the field is full, then lets it
// play idle for two and a half minutes (the balls clear most of the bricks, uncovering the
// ball box, the happy house and the black hole, and the scores change many times), and
// pauses it and asks again. From its screenshots:
//   - a contact sheet, look.png: the match's start, the late picture, the same picture with
//     the erase colour traced (entry 0 turned magenta in a second run), the late picture's
//     top left at 4x; then the pause and the cancel question on the full field and late on;
//   - the contrast of each text against the pixels that touch its strokes (every one of them,
//     so a text over dimmed bricks is judged by its worst neighbour), and word by word for
//     the prompts' small lines;
//   - the black hole against the playfield;
//   - the erase colour in the score rows and health bars: the cells the game painted with 0
//     (counted in the traced run) and how many of them a player can see (0 there showing
//     another colour than the playfield's 70).
//   bench_look [output folder] [vumo.pal to use instead of the build's]   (default build/look)
// Exit status 1 when a picture is missing, a text is not found or reads below 4.5:1, or an
// erase shows.
// Depends on: tests/program_run.h (headless runs, reading PNGs), tools/mkdata/palette.h
// (the contrast measure), platform/headless/png_writer.h, the game (VUMO_BINARY) and its data
// folder (VUMO_DATA_DIR). Owns: no globals.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless/png_writer.h"
#include "tests/program_run.h"
#include "tools/mkdata/palette.h"

namespace fs = std::filesystem;
using vumo_test::Picture;
using vumo_test::Rgb;

namespace {

constexpr int kW = vumo_test::kShotWidth, kH = vumo_test::kShotHeight;
constexpr int kFieldColour = 70, kEraseColour = 0;
constexpr int kScoreRows = 22;                     // rows 0 to 21, above the frame at row 22
constexpr int kBarTop = 189, kBarBottom = 199;     // the health bars' frames
constexpr int kHoleFirst = 112, kHoleRing = 114, kHoleLast = 119;  // the black hole's entries
constexpr std::array<uint8_t, 3> kTracer = {63, 0, 63};  // entry 0 in the traced run
constexpr int kTileScale = 2, kGap = 8;            // the contact sheet's tiles
constexpr int kColumns = 4, kRows = 2;
constexpr int kMarkColour = 60;                    // the scores' digit-group marks

const char* kScript =
    "2000 shot start.png\n"
    "3000 tap P\n"
    "3500 shot pause-full.png\n"
    "3600 tap SPACE\n"
    "4000 press ESC\n"
    "4500 shot cancel-full.png\n"
    "4600 release ESC\n"
    "4700 tap N\n"
    "150000 shot late.png\n"
    "150100 tap P\n"
    "150600 shot pause.png\n"
    "150700 tap SPACE\n"
    "151000 press ESC\n"
    "151500 shot cancel.png\n"
    "151600 release ESC\n"
    "151700 tap N\n"
    "152500 end\n";

struct Palette {
  std::array<Rgb, 256> rgb{};
  std::string bytes;
};

Palette ReadPalette(const fs::path& p) {
  Palette pal;
  pal.bytes = vumo_test::ReadFile(p);
  if (pal.bytes.size() != 768) return pal;
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 3; ++k)
      pal.rgb[static_cast<size_t>(i)][static_cast<size_t>(k)] =
          (static_cast<uint8_t>(pal.bytes[static_cast<size_t>(3 * i + k)]) * 255 + 31) / 63;
  return pal;
}

double Lum(const Rgb& c) {
  return mkdata::Luminance(static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2]));
}

// A text on a screenshot: its ink colour and the box its glyphs lie in.
struct Text {
  const char* shot;
  const char* label;
  const char* text;  // for the prompts: measured word by word as well; null for the scores
  int x0, y0, x1, y1;
  int pitch;         // columns a character, for the words
  Rgb ink;
  const Rgb* part = nullptr;  // another colour of the text itself (the scores' marks), not ground
};

struct Measure {
  int ink = 0, ground = 0, below = 0;
  double worst = 99, median = 0;
};

// The ink pixels in [x0, x1] x [y0, y1] and the other pixels that touch them.
Measure Judge(const Picture& p, int x0, int y0, int x1, int y1, const Rgb& ink, const Rgb* part) {
  x0 = std::max(0, x0), y0 = std::max(0, y0), x1 = std::min(kW - 1, x1), y1 = std::min(kH - 1, y1);
  Measure m;
  std::vector<double> ratios;
  const double li = Lum(ink);
  for (int y = std::max(0, y0 - 1); y <= std::min(kH - 1, y1 + 1); ++y) {
    for (int x = std::max(0, x0 - 1); x <= std::min(kW - 1, x1 + 1); ++x) {
      const bool inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;
      if (p.at(x, y) == ink) {
        m.ink += inside;
        continue;
      }
      if (part && p.at(x, y) == *part) continue;
      bool touches = false;
      for (int dy = -1; dy <= 1 && !touches; ++dy)
        for (int dx = -1; dx <= 1 && !touches; ++dx) {
          const int u = x + dx, v = y + dy;
          touches = u >= x0 && u <= x1 && v >= y0 && v <= y1 && p.at(u, v) == ink;
        }
      if (touches) ratios.push_back(mkdata::Contrast(li, Lum(p.at(x, y))));
    }
  }
  m.ground = static_cast<int>(ratios.size());
  if (ratios.empty()) return m;
  std::sort(ratios.begin(), ratios.end());
  m.worst = ratios.front();
  m.median = ratios[ratios.size() / 2];
  m.below = static_cast<int>(std::lower_bound(ratios.begin(), ratios.end(), mkdata::kMinTextContrast) - ratios.begin());
  return m;
}

void Print(const char* shot, const std::string& label, const Measure& m) {
  std::printf("  %-11s %-34s %5d %6d %8.2f %8.2f %7d\n", shot, label.c_str(), m.ink, m.ground, m.worst, m.median,
              m.below);
}

// Copies a screenshot into the sheet at (ox, oy), each pixel as a scale x scale block.
void Blit(std::vector<uint8_t>& sheet, int sheetW, const Picture& p, int sx, int sy, int w, int h, int scale,
          int ox, int oy) {
  for (int y = 0; y < h * scale; ++y)
    for (int x = 0; x < w * scale; ++x) {
      const Rgb c = p.at(sx + x / scale, sy + y / scale);
      uint8_t* d = &sheet[(static_cast<size_t>(oy + y) * sheetW + ox + x) * 3];
      d[0] = static_cast<uint8_t>(c[0]), d[1] = static_cast<uint8_t>(c[1]), d[2] = static_cast<uint8_t>(c[2]);
    }
}

// A scratch copy of the data folder, with the palette given (bytes) as vumo.pal.
fs::path DataWith(const std::string& name, const std::string& palette) {
  fs::path dir = vumo_test::Scratch("look-", name);
  vumo_test::WriteFile(dir / "vumo.pal", palette);
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path out = argc > 1 ? fs::path(argv[1]) : fs::path(VUMO_TEST_TMP);
  fs::create_directories(out);
  Palette pal = ReadPalette(argc > 2 ? fs::path(argv[2]) : fs::path(VUMO_DATA_DIR) / "vumo.pal");
  if (pal.bytes.size() != 768) {
    std::fprintf(stderr, "bench_look: no 768-byte palette\n");
    return 1;
  }
  // The traced run: entry 0 in a colour no other entry has.
  std::string traced = pal.bytes;
  for (int i = 1; i < 256; ++i)
    if (std::equal(kTracer.begin(), kTracer.end(), traced.begin() + 3 * i,
                   [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); })) {
      std::fprintf(stderr, "bench_look: entry %d has the tracer's colour\n", i);
      return 1;
    }
  std::copy(kTracer.begin(), kTracer.end(), traced.begin());

  fs::path plain = DataWith("plain", pal.bytes), trace = DataWith("traced", traced);
  for (const fs::path& dir : {plain, trace}) {
    vumo_test::Result r = vumo_test::RunScript(VUMO_BINARY, dir, vumo_test::ThroughTheMenus(kScript));
    if (r.status != 0) {
      std::fprintf(stderr, "bench_look: the game ended with %d in %s:\n%s", r.status, dir.c_str(), r.err.c_str());
      return 1;
    }
  }
  auto shot = [&](const fs::path& dir, const char* name) {
    Picture p = vumo_test::ReadPng(dir / name);
    if (!p.ok) {
      std::fprintf(stderr, "bench_look: no picture %s\n", (dir / name).c_str());
      std::exit(1);
    }
    fs::copy_file(dir / name, out / (dir == trace ? std::string("traced-") + name : std::string(name)),
                  fs::copy_options::overwrite_existing);
    return p;
  };
  const char* names[] = {"start", "late", "pause-full", "cancel-full", "pause", "cancel"};
  std::vector<Picture> pics;
  for (const char* n : names) pics.push_back(shot(plain, (std::string(n) + ".png").c_str()));
  const Picture lateTraced = shot(trace, "late.png");
  auto pic = [&](const char* name) -> const Picture& {
    size_t i = 0;
    while (std::strcmp(names[i], name)) ++i;
    return pics[i];
  };
  const Picture& late = pic("late");

  // The contact sheet.
  const int tileW = kW * kTileScale, tileH = kH * kTileScale;
  const int sheetW = kColumns * tileW + (kColumns + 1) * kGap, sheetH = kRows * tileH + (kRows + 1) * kGap;
  std::vector<uint8_t> sheet(static_cast<size_t>(sheetW) * sheetH * 3, 48);
  const Picture* tiles[] = {&pic("start"), &late,          &lateTraced,   nullptr,
                            &pic("pause-full"), &pic("cancel-full"), &pic("pause"), &pic("cancel")};
  for (int t = 0; t < kColumns * kRows; ++t) {
    const int ox = kGap + (t % kColumns) * (tileW + kGap), oy = kGap + (t / kColumns) * (tileH + kGap);
    if (tiles[t]) {
      Blit(sheet, sheetW, *tiles[t], 0, 0, kW, kH, kTileScale, ox, oy);
    } else {
      Blit(sheet, sheetW, late, 0, 0, kW / 2, kH / 2, 2 * kTileScale, ox, oy);
    }
  }
  std::string why;
  const fs::path sheetPath = out / "look.png";
  if (!pc::WritePng(sheetPath.string(), sheetW, sheetH, sheet.data(), &why)) {
    std::fprintf(stderr, "bench_look: %s\n", why.c_str());
    return 1;
  }
  std::printf("contact sheet %s:\n  start, late (2.5 min), late with the erase colour 0 traced magenta, "
              "late's top left at 4x;\n  pause and cancel on the full field, pause and cancel late\n\n",
              sheetPath.c_str());

  // The texts. The prompts are centred: 160 - (length / 2) x pitch.
  const Rgb white = {255, 255, 255};
  auto centred = [](const char* s, int pitch) { return 160 - static_cast<int>(std::strlen(s) / 2) * pitch; };
  auto prompt = [&](const char* shotName, const char* text, int y, int pitch, int height) {
    const int x = centred(text, pitch);
    return Text{shotName, text, text, x - 1, y, x + static_cast<int>(std::strlen(text)) * pitch, y + height - 1,
                pitch, white};
  };
  const Text texts[] = {
      {"start", "player 1's score", nullptr, 0, 2, 159, 10, 6, pal.rgb[240], &pal.rgb[kMarkColour]},
      {"start", "player 2's score", nullptr, 160, 2, 319, 10, 6, pal.rgb[244], &pal.rgb[kMarkColour]},
      {"start", "\"PLAYER 1\" on the full bar", nullptr, 13, 190, 64, 198, 6, pal.rgb[241]},
      {"start", "\"PLAYER 2\" on the full bar", nullptr, 254, 190, 305, 198, 6, pal.rgb[245]},
      {"late", "player 1's score", nullptr, 0, 2, 159, 10, 6, pal.rgb[240], &pal.rgb[kMarkColour]},
      {"late", "player 2's score", nullptr, 160, 2, 319, 10, 6, pal.rgb[244], &pal.rgb[kMarkColour]},
      {"late", "\"PLAYER 1\" on the worn bar", nullptr, 13, 190, 64, 198, 6, pal.rgb[241]},
      {"late", "\"PLAYER 2\" on the worn bar", nullptr, 254, 190, 305, 198, 6, pal.rgb[245]},
      prompt("pause-full", "PAUSED", 80, 6, 7),
      prompt("pause-full", "PRESS ANY KEY TO CONTINUE", 90, 4, 5),
      prompt("cancel-full", "CANCEL GAME?", 80, 6, 7),
      prompt("cancel-full", "YES OR NO?", 90, 4, 5),
      prompt("pause", "PAUSED", 80, 6, 7),
      prompt("pause", "PRESS ANY KEY TO CONTINUE", 90, 4, 5),
      prompt("cancel", "CANCEL GAME?", 80, 6, 7),
      prompt("cancel", "YES OR NO?", 90, 4, 5),
  };
  bool ok = true;
  double worstText = 99;
  std::printf("texts against the pixels touching their strokes (contrast ratio, 4.5 wanted):\n");
  std::printf("  %-11s %-34s %5s %6s %8s %8s %7s\n", "shot", "text", "ink", "ground", "worst", "median", "<4.5");
  for (const Text& t : texts) {
    const Picture& p = pic(t.shot);
    Measure m = Judge(p, t.x0, t.y0, t.x1, t.y1, t.ink, t.part);
    Print(t.shot, t.label, m);
    if (m.ink == 0) ok = false;
    worstText = std::min(worstText, m.worst);
    if (!t.text || !std::strchr(t.text, ' ')) continue;
    // Word by word: characters [i, j) cover columns x0 + 1 + i x pitch - 1 onwards.
    const std::string s = t.text;
    for (size_t i = 0; i < s.size();) {
      size_t j = s.find(' ', i);
      if (j == std::string::npos) j = s.size();
      const int wx0 = t.x0 + static_cast<int>(i) * t.pitch, wx1 = t.x0 + static_cast<int>(j) * t.pitch;
      Print(t.shot, "  \"" + s.substr(i, j - i) + "\"", Judge(p, wx0, t.y0, wx1, t.y1, t.ink, t.part));
      i = j + 1;
    }
  }

  // The black hole on the late picture, by its entries' colours in the brick field.
  std::printf("\nthe black hole on the late picture, against the playfield's colour:\n");
  double ringLo = 99, ringHi = 0, allLo = 99;
  int ring = 0, ringSeen = 0, all = 0;
  for (int y = 23; y < 188; ++y)
    for (int x = 103; x < 212; ++x)
      for (int e = kHoleFirst; e <= kHoleLast; ++e) {
        if (late.at(x, y) != pal.rgb[static_cast<size_t>(e)]) continue;
        const double r = mkdata::Contrast(Lum(late.at(x, y)), Lum(pal.rgb[kFieldColour]));
        ++all;
        allLo = std::min(allLo, r);
        if (e <= kHoleRing) {
          ++ring;
          ringSeen += r >= mkdata::kMinPictureContrast;
          ringLo = std::min(ringLo, r);
          ringHi = std::max(ringHi, r);
        }
        break;
      }
  std::printf("  %d pixels; swirl and rim %d pixels at %.2f to %.2f:1 (%d of them 3:1 or more); the darkest "
              "pixel %.2f:1\n", all, ring, ringLo, ringHi, ringSeen, allLo);
  if (ring == 0) ok = false;

  // The erase colour: painted cells (traced run) and the ones a player sees (plain run).
  auto count = [](const Picture& p, int y0, int y1, const Rgb& c) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = 0; x < kW; ++x) n += p.at(x, y) == c;
    return n;
  };
  const Rgb tracer = {(kTracer[0] * 255 + 31) / 63, (kTracer[1] * 255 + 31) / 63, (kTracer[2] * 255 + 31) / 63};
  const bool differs = pal.rgb[kEraseColour] != pal.rgb[kFieldColour];
  const int scorePainted = count(lateTraced, 0, kScoreRows - 1, tracer);
  const int barPainted = count(lateTraced, kBarTop, kBarBottom, tracer);
  const int scoreSeen = differs ? count(late, 0, kScoreRows - 1, pal.rgb[kEraseColour]) : 0;
  const int barSeen = differs ? count(late, kBarTop, kBarBottom, pal.rgb[kEraseColour]) : 0;
  std::printf("\nthe erase colour 0 (%d %d %d) against the playfield 70 (%d %d %d), contrast %.3f:1:\n",
              pal.rgb[0][0], pal.rgb[0][1], pal.rgb[0][2], pal.rgb[70][0], pal.rgb[70][1], pal.rgb[70][2],
              mkdata::Contrast(Lum(pal.rgb[kEraseColour]), Lum(pal.rgb[kFieldColour])));
  std::printf("  score rows 0-21: %d pixels painted with 0, %d of them visible\n", scorePainted, scoreSeen);
  std::printf("  health bars, rows 189-199: %d pixels painted with 0, %d of them visible\n", barPainted, barSeen);
  std::printf("\nworst text %.2f:1; colour 0 pixels visible in the score area: %d\n", worstText, scoreSeen);
  return ok && worstText >= mkdata::kMinTextContrast && scoreSeen == 0 ? 0 : 1;
}
