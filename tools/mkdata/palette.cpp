// The palette source: single entries, ramps and copies, every entry once, and the colour
// roles that can be checked on the numbers alone.
// Depends on: palette.h, source.h, base/colours.h (the roles' entries). Owns: no globals.
#include "tools/mkdata/palette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/colours.h"

namespace mkdata {
namespace {

// Parses the palette text line by line into a table of 256 colours, recording beside each colour
// the line that gave it. Plain entries and ramps are stored at once. Copies only claim their
// entries and are resolved in file order after the last line, so a copy may stand above the plain
// entries it reads. Gaps are looked for next, and only a complete, error-free table goes on to the
// role checks and is packed into bytes. Errors collect in the shared diags, whose growth since the
// start of the read decides whether a palette is returned.
struct Colour {
  int r, g, b;
};

// A copy waits until every entry it copies is known.
struct PendingCopy {
  // Both first and last are included; from is the source of first, and line serves both messages
  // and the order of copies.
  int first, last, from, line;
};

// Weighted straight on the 6-bit values, which is enough to tell which of two entries is brighter;
// the contrast checks use Luminance6 instead.
double Brightness(const Colour& c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }
int Distance(const Colour& a, const Colour& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

constexpr int kMinBallContrast = 8;  // summed component distance of a ball or paddle colour
                                     // from the playfield it moves on
constexpr int kMaxFieldComponent = 1;  // a playfield component the eye cannot tell from 0
constexpr int kName[2] = {kPlayerColor[0] + 1, kPlayerColor[1] + 1};  // the names on the bars
constexpr int kMenuTitle = 65;         // the menus' titles

// Texts the game draws in fixed entries, and the entry behind them: 4.5:1 at least.
struct TextOnGround {
  int text, ground;
  const char* what;
};
// CheckRoles measures every row, so a text drawn in another fixed pair of entries is covered only
// once it has a row here.
constexpr TextOnGround kTexts[] = {
    {kPlayerColor[0], kBlack, "player 1's score, over black"},
    {kPlayerColor[1], kBlack, "player 2's score, over black"},
    {kName[0], kPlayerColor[0], "player 1's name, over the health bar"},
    {kName[0], kBlack, "player 1's name, over the emptied bar"},
    {kName[1], kPlayerColor[1], "player 2's name, over the health bar"},
    {kName[1], kBlack, "player 2's name, over the emptied bar"},
    {kMenuHighlight, kBlack, "highlighted menu text, over black"},
    {kMenuText, kBlack, "menu text, over black"},
    {kMenuTitle, kBlack, "menu titles, over black"},
    {kHelpBody, kHelpPage, "help text, over the help page"},
    {kHelpNote, kHelpPage, "help notes, over the help page"},
    {kHelpHeading, kHelpPage, "help headings, over the help page"},
    {kHelpTitle, kHelpPage, "the help title, over the help page"},
    {kHelpTitle + 1, kHelpPage, "the help title, over the help page"},
    {kHelpTitle + 2, kHelpPage, "the help title, over the help page"},
};

// Entries of the playfield's pictures that may lie under the white pause and cancel texts:
// bricks, ball box, happy house and men, black hole, the balls (not the players' names,
// 241 and 245, whose copies 249 and 253 the balls leave out).
struct Span {
  int first, last;
};
// Entries 241, 245, 249 and 253 fall between the spans; closing those gaps would hold the name
// colours to a limit meant for pictures lying under white text.
constexpr Span kUnderTexts[] = {{16, 39}, {80, 119}, {236, 240}, {242, 244}, {246, 248},
                                {250, 252}, {254, 255}};
constexpr int kPauseText = 63;  // the game sets its prompts' entry to white, 63 63 63

// The black hole's light swirl and rim, which must stand out on the empty playfield.
constexpr Span kBlackHoleRing = {112, 114};

std::string Ratio(double r) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.2f:1", r);
  return buf;
}

class PaletteReader {
 public:
  PaletteReader(const std::string& file, Diags& diags) : file_(file), diags_(diags) {}

  // Good for one call per reader, since line_ and copies_ keep what they gathered. A bad line does
  // not stop the loop, so later lines are reported in the same run.
  std::optional<Palette> Read(std::string_view text) {
    size_t before = diags_.size();
    std::vector<std::string> lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) Statement(lines[i], static_cast<int>(i) + 1);
    for (const PendingCopy& c : copies_) Copy(c);
    int endLine = static_cast<int>(lines.size());
    // Neighbouring missing entries are joined into one message: if 16 to 39 are absent, i stops at
    // 16, j runs to 39, and the search resumes at 40.
    for (int i = 0; i < kColours;) {
      if (line_[i]) {
        ++i;
        continue;
      }
      int j = i;
      while (j + 1 < kColours && !line_[j + 1]) ++j;
      Fail(endLine, (i == j ? "entry " + std::to_string(i) : "entries " + std::to_string(i) + "-" + std::to_string(j)) +
                        " not given; every entry 0 to 255 is given once");
      i = j + 1;
    }
    if (diags_.size() != before) return std::nullopt;
    CheckRoles();
    if (diags_.size() != before) return std::nullopt;
    Palette pal{};
    for (int i = 0; i < kColours; ++i) {
      // Three bytes an entry in index order, so entry 70 fills bytes 210 to 212.
      pal[3 * i] = static_cast<uint8_t>(colour_[i].r);
      pal[3 * i + 1] = static_cast<uint8_t>(colour_[i].g);
      pal[3 * i + 2] = static_cast<uint8_t>(colour_[i].b);
    }
    return pal;
  }

 private:
  void Fail(int line, std::string what) { diags_.push_back({file_, line, std::move(what)}); }

  bool Component(LineCursor& c, int line, int* out) {
    std::optional<long> v = c.Int();
    if (!v) {
      Fail(line, "expected a colour component 0..63");
      return false;
    }
    if (*v < 0 || *v > kMaxComponent) {
      Fail(line, "component " + std::to_string(*v) + " outside 0..63");
      return false;
    }
    *out = static_cast<int>(*v);
    return true;
  }

  // The && chain reads r, g and b in that order and stops at the first bad one, giving one message
  // a colour.
  bool ColourOf(LineCursor& c, int line, Colour* out) {
    return Component(c, line, &out->r) && Component(c, line, &out->g) && Component(c, line, &out->b);
  }

  bool Index(const std::string& s, int line, int* out) {
    // Three digits at most keeps atoi far from overflow; signs and empty strings are refused,
    // which also catches the halves of "16-" or "-39".
    bool ok = !s.empty() && s.size() <= 3;
    for (char ch : s) ok = ok && ch >= '0' && ch <= '9';
    if (!ok || std::atoi(s.c_str()) > kColours - 1) {
      Fail(line, "\"" + s + "\" is not an entry 0..255");
      return false;
    }
    *out = std::atoi(s.c_str());
    return true;
  }

  bool End(LineCursor& c, int line) {
    if (c.AtEnd()) return true;
    Fail(line, "unexpected \"" + std::string(c.Rest()) + "\" at the end of the line");
    return false;
  }

  void Set(int index, const Colour& colour, int line) {
    // The first giver keeps the entry. Line numbers start at 1, so 0 can stand for "not given".
    if (line_[index]) {
      Fail(line, "entry " + std::to_string(index) + " given again (first at line " + std::to_string(line_[index]) + ")");
      return;
    }
    colour_[index] = colour;
    line_[index] = line;
  }

  void Statement(const std::string& text, int line) {
    LineCursor c(text);
    if (c.AtEnd()) return;
    std::string first = c.Word();
    // A dash in the first word makes the line a range; without one it is a single entry followed
    // by its three components.
    size_t dash = first.find('-');
    if (dash == std::string::npos) {
      int index;
      Colour colour;
      if (!Index(first, line, &index) || !ColourOf(c, line, &colour) || !End(c, line)) return;
      Set(index, colour, line);
      return;
    }
    int lo, hi;
    if (!Index(first.substr(0, dash), line, &lo) || !Index(first.substr(dash + 1), line, &hi)) return;
    if (hi <= lo) {
      Fail(line, "range " + first + " must run upwards over two entries at least");
      return;
    }
    std::string kind = c.Word();
    if (kind == "ramp") {
      Colour a, b;
      if (!ColourOf(c, line, &a) || !ColourOf(c, line, &b) || !End(c, line)) return;
      // Both ends belong to the ramp: 16-19 has 4 steps, with k running from 0 to 3, so entry 16
      // gets colour a exactly and 19 gets colour b.
      int steps = hi - lo + 1;
      for (int k = 0; k < steps; ++k) {
        Colour v{RampComponent(a.r, b.r, k, steps), RampComponent(a.g, b.g, k, steps),
                 RampComponent(a.b, b.b, k, steps)};
        Set(lo + k, v, line);
      }
    } else if (kind == "copy") {
      std::string fromWord = c.Word();
      int from;
      if (!Index(fromWord, line, &from) || !End(c, line)) return;
      // The last entry read is from + (hi - lo): 240-247 copied from 248 ends at 255 and passes,
      // from 249 it would end at 256. Copy indexes the table without a check of its own and relies
      // on this.
      if (from + (hi - lo) > kColours - 1) {
        Fail(line, "copy from " + fromWord + " runs past entry 255");
        return;
      }
      // Claim the entries now so that a later line giving one of them is a duplicate.
      for (int i = lo; i <= hi; ++i) Set(i, Colour{0, 0, 0}, line);
      copies_.push_back({lo, hi, from, line});
    } else {
      Fail(line, "a range is followed by \"ramp\" or \"copy\", not \"" + kind + "\"");
    }
  }

  // Runs once all lines are read, in the order of the copy lines, so a copy may read what an
  // earlier copy produced but not what a later one will.
  void Copy(const PendingCopy& c) {
    for (int i = c.first; i <= c.last; ++i) {
      int src = c.from + (i - c.first);
      if (!line_[src]) return;  // reported as missing
      bool srcIsLaterCopy = false;
      for (const PendingCopy& other : copies_) {
        // The claimed entries of a later copy still hold placeholder black, and line_ already
        // marks them as given, so only this search can tell that they are not ready.
        if (&other != &c && src >= other.first && src <= other.last && other.line >= c.line) srcIsLaterCopy = true;
      }
      // Within its own range a copy may read only entries it has already filled. With 10-15 copy
      // 8, entry 12 reads 10, which is done, and the pair 8, 9 repeats; with 10-15 copy 12, entry
      // 10 would read 12 too early.
      if (srcIsLaterCopy || (src >= c.first && src <= c.last && src >= i)) {
        Fail(c.line, "copy reads entry " + std::to_string(src) + " before it is known");
        return;
      }
      colour_[i] = colour_[src];
    }
  }

  // Needs every entry given and every copy resolved. Each failure is reported at the line that
  // gave the entry, and the checks go on so that one run shows them all.
  void CheckRoles() {
    const Colour& black = colour_[0];
    if (black.r || black.g || black.b) Fail(line_[0], "entry 0 must be black: the game erases with it");
    // Pairs 248 with 240 up to 255 with 247; the first four belong to ball 0, the rest to ball 1.
    for (int k = 0; k < 8; ++k) {
      int ball = 248 + k, player = 240 + k;
      const Colour& a = colour_[ball];
      const Colour& b = colour_[player];
      if (a.r != b.r || a.g != b.g || a.b != b.b) {
        Fail(line_[ball], "entry " + std::to_string(ball) + " must equal entry " + std::to_string(player) +
                              ": match ball " + (k < 4 ? "0" : "1") + " starts in its player's colours");
      }
    }
    // Equal brightness fails too, as the highlight would then not stand out; the frame check below
    // works the same way.
    if (Brightness(colour_[55]) <= Brightness(colour_[60]))
      Fail(line_[55], "highlighted menu text (55) must be brighter than normal menu text (60)");
    if (Brightness(colour_[64]) <= Brightness(colour_[70]))
      Fail(line_[64], "the playfield frame (64) must be lighter than the playfield (70)");
    const Colour& field = colour_[kPlayfieldColor];
    if (std::max({field.r, field.g, field.b}) > kMaxFieldComponent)
      Fail(line_[kPlayfieldColor], "the playfield (70) must look as black as the erase colour (0): the scores "
                               "and health bars are erased with 0");
    for (const TextOnGround& t : kTexts) {
      double r = Contrast(L(t.text), L(t.ground));
      if (r < kMinTextContrast)
        Fail(line_[t.text], "entry " + std::to_string(t.text) + " on entry " + std::to_string(t.ground) + " (" +
                                t.what + ") reads at " + Ratio(r) + ", below 4.5:1");
    }
    for (const Span& s : kUnderTexts) {
      for (int i = s.first; i <= s.last; ++i) {
        const Colour& c = colour_[i];
        // Dimming subtracts from each component and stops at 0. A grey of 41 dims to 29 and leaves
        // white text about 4.61:1, while 42 dims to 30 and fails at about 4.35:1.
        double dimmed = Luminance6(std::max(0, c.r - kPauseDimSteps), std::max(0, c.g - kPauseDimSteps),
                                   std::max(0, c.b - kPauseDimSteps));
        double r = Contrast(Luminance6(kPauseText, kPauseText, kPauseText), dimmed);
        if (r < kMinTextContrast)
          Fail(line_[i], "entry " + std::to_string(i) + ", dimmed by the pause, leaves its white text " + Ratio(r) +
                             ", below 4.5:1");
      }
    }
    for (int i = kBlackHoleRing.first; i <= kBlackHoleRing.last; ++i) {
      double r = Contrast(L(i), L(kPlayfieldColor));
      if (r < kMinPictureContrast)
        Fail(line_[i], "entry " + std::to_string(i) + " (the black hole's ring) stands at " + Ratio(r) +
                           " on the playfield, below 3:1");
    }
    // The limit itself passes: against a field of 0 0 0 a colour of 3 3 2 has distance 8 and is
    // accepted, 3 2 2 is refused.
    for (int i = 236; i < kColours; ++i) {
      if (Distance(colour_[i], colour_[70]) < kMinBallContrast)
        Fail(line_[i], "entry " + std::to_string(i) + " (a ball or paddle colour) is too close to the playfield (70)");
    }
  }

  double L(int i) const { return Luminance6(colour_[i].r, colour_[i].g, colour_[i].b); }

  // Held by reference, as is diags_, so both must outlive the reader; ParsePalette uses it within
  // a single expression.
  const std::string& file_;
  Diags& diags_;
  std::array<Colour, kColours> colour_{};
  std::array<int, kColours> line_{};  // the line that gave each entry, 0 while not given
  std::vector<PendingCopy> copies_;
};

}  // namespace

uint8_t RampComponent(int from, int to, int step, int steps) {
  // A single step has no span, and the division below would be by zero.
  if (steps < 2) return static_cast<uint8_t>(from);
  int span = steps - 1;
  // Rounded to nearest, halves upwards: (from * (span - step) + to * step) / span.
  int scaled = 2 * (from * (span - step) + to * step) + span;
  // Doubling keeps the halves in integers. From 0 to 63 in 4 steps, step 1 gives (2 * 63 + 3) / 6
  // = 21; from 0 to 1 in 3 steps, the middle gives (2 + 2) / 4 = 1, the half rounded up.
  return static_cast<uint8_t>(scaled / (2 * span));
}

double Luminance(uint8_t r8, uint8_t g8, uint8_t b8) {
  auto linear = [](uint8_t c8) {
    double c = c8 / 255.0;
    // Undoes the sRGB curve, since the weights below hold for linear light only; the short
    // straight part covers the darkest values.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(r8) + 0.7152 * linear(g8) + 0.0722 * linear(b8);
}

// Expects components of 0 to 63, so callers that subtract must clamp at 0 first. The added 31
// rounds the integer division: 63 gives 255, 32 gives 130, 0 stays 0.
double Luminance6(int r, int g, int b) {
  // The VGA's DAC shows a 6-bit component c as the 8-bit (c x 255 + 31) / 63.
  auto to8 = [](int c) { return static_cast<uint8_t>((c * 255 + 31) / 63); };
  return Luminance(to8(r), to8(g), to8(b));
}

// The order of the arguments does not matter. White on black gives 1.05 / 0.05 = 21, equal
// luminances give 1.
double Contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

std::optional<Palette> ParsePalette(std::string_view text, const std::string& file, Diags& diags) {
  return PaletteReader(file, diags).Read(text);
}

}  // namespace mkdata
