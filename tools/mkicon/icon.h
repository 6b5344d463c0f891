// The window's and the desktop's icon, made from the game's own sprites and palette: two
// paddles, the two match balls and the black hole on a framed piece of playfield, drawn at
// 32 x 32 and scaled to the sizes desktops use. Also the C++ header that puts the window's
// icon into the program, so that it shows wherever the program runs.
// Depends on: tools/mkdata (sprite and palette records). Owns: no globals.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/mkdata/palette.h"
#include "tools/mkdata/source.h"
#include "tools/mkdata/sprites.h"

namespace mkicon {

constexpr int kBaseSize = 32;                                          // the drawing's own pixels
constexpr std::array<int, 6> kIconSizes = {16, 32, 48, 64, 128, 256};  // sizes the build writes
constexpr int kWindowIconSize = 64;                                    // the one the window shows

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct Image {
  int size = 0;             // width and height
  std::vector<Rgba> pixels;  // row by row
};

Image ComposeIcon(const std::vector<mkdata::SpriteRecord>& sprites, const mkdata::Palette& palette,
                  mkdata::Diags& diags);
//   the 32 x 32 drawing; a message in diags (and an empty image) when a sprite it uses is missing
//   or larger than planned

Image ScaleIcon(const Image& base, int size);
//   base at size x size: whole multiples by repeating pixels, smaller or in-between sizes by
//   averaging (alpha-weighted) over each output pixel's area of the repeated picture

std::string EncodeHeader(const Image& image);
//   a C++ header defining kWindowIconSize and kWindowIconPixels: the image's pixels as
//   0xAARRGGBB (alpha not premultiplied), row by row

}  // namespace mkicon
