// The sound recipes of assets/sounds.txt rendered into the fourteen effects of vumo!.snd:
// unsigned 8-bit samples at the timer's rate, centre 128, never clipped.
// Depends on: source.h. Owns: no globals.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mkdata/source.h"

namespace mkdata {

constexpr int kEffects = 14;                      // records of vumo!.snd, effects 0 to 13
constexpr int kStoredRate = 5013;                 // the freq field of every record
constexpr double kSampleRate = 1193181.0 / 238.0;  // the timer's ticks a second: one sample each
constexpr int kSilence = 128;                     // the centre of unsigned 8-bit samples
constexpr int kFullSwing = 127;                   // the most a sample moves from the centre
constexpr int kMaxEffectMs = 5000;                // the longest effect a recipe may make

struct SoundEffect {
  std::string label;             // what the effect is for, from its effect line
  std::vector<uint8_t> samples;  // at least one
  double peak = 0;               // the loudest moment, as a share of full swing (at most 1)
  int line = 0;                  // the effect line
};
using SoundSet = std::array<SoundEffect, kEffects>;

std::optional<SoundSet> ParseSounds(std::string_view text, const std::string& file, Diags& diags);
//   the rendered effects, or nothing after messages in diags; the same text always gives
//   the same samples

std::vector<uint8_t> EncodeSoundFile(const SoundSet& effects);
//   the records as the game reads them: freq 5013, dataLength, the samples

}  // namespace mkdata
