// The checks of the sprite catalogue: the names the game looks up, the runs it steps
// through, the sizes its rules rely on, the masks and colours of balls and paddles.
// Depends on: sprites.h, source.h. Owns: no globals.
#pragma once

#include <string>
#include <vector>

#include "tools/mkdata/source.h"
#include "tools/mkdata/sprites.h"

namespace mkdata {

constexpr int kFieldWidth = 108;    // the brick field the ball box and happy house hide in
constexpr int kFieldHeight = 165;
constexpr int kMaxHiddenSize = 40;  // ball box and happy house stay well inside the field

void CheckCatalogue(const std::vector<SpriteRecord>& records, const std::string& file, int endLine,
                    Diags& diags);
//   a message in diags for every break of the catalogue, naming the entry and the rule; a
//   missing name is reported at endLine (the end of the source)

}  // namespace mkdata
