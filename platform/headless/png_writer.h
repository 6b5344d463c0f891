// Screenshots as PNG files: 8-bit RGB pictures written with libpng.
// Depends on: libpng (in the .cpp only). Owns: no globals.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// Writes a width x height picture of 3 bytes a pixel (r g b, rows top to bottom) to path;
// false with the reason in *error.
bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb, std::string* error);

}  // namespace pc
