// The palette source read into the 768 bytes of vumo.pal, with the checks of the colour
// roles the game gives fixed entries: the erase colour, the texts' contrast, the pictures
// of the playfield under the pause texts. Also the contrast measure those checks use.
// Depends on: source.h. Owns: no globals.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/mkdata/source.h"

namespace mkdata {

constexpr int kColours = 256;     // DAC entries
constexpr int kMaxComponent = 63; // the DAC's 6-bit components
using Palette = std::array<uint8_t, kColours * 3>;  // r g b of entries 0 to 255

std::optional<Palette> ParsePalette(std::string_view text, const std::string& file, Diags& diags);
//   the palette, or nothing after messages in diags (every error of the file)

uint8_t RampComponent(int from, int to, int step, int steps);
//   component of entry step (0 .. steps-1) of a ramp from `from` to `to`, rounded to nearest

constexpr double kMinTextContrast = 4.5;     // a text against what lies behind it
constexpr double kMinPictureContrast = 3.0;  // an object that must be seen against its ground
constexpr int kPauseDimSteps = 12;           // the lightest dimming a text is written over

double Luminance(uint8_t r8, uint8_t g8, uint8_t b8);
//   relative luminance, 0 (black) to 1 (white), of an 8-bit sRGB colour
double Luminance6(int r, int g, int b);
//   the same for 6-bit DAC components, shown as the DAC shows them: (c x 255 + 31) / 63
double Contrast(double a, double b);
//   contrast ratio of two luminances, lighter + 0.05 over darker + 0.05: 1 to 21

}  // namespace mkdata
