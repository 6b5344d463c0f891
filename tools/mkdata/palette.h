// The palette source read into the 768 bytes of vumo.pal, with the checks of the colour
// roles the game gives fixed entries.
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

}  // namespace mkdata
