// PNG screenshots through libpng's simplified interface: no time stamp, no text, so the
// same picture always gives the same bytes. Made in memory, then written whole as a new
// file: a link planted at the name is replaced, not written through.
// Depends on: png_writer.h, libpng, platform/safe_file.h. Owns: no globals.
#include "platform/headless/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/safe_file.h"

namespace pc {

bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb, std::string* error) {
  if (width <= 0 || height <= 0 || !rgb) {
    *error = path + ": empty picture";
    return false;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t bytes = 0;
  std::vector<uint8_t> png;
  int ok = png_image_write_to_memory(&image, nullptr, &bytes, 0, rgb, width * 3, nullptr);
  if (ok) {
    png.resize(bytes);
    ok = png_image_write_to_memory(&image, png.data(), &bytes, 0, rgb, width * 3, nullptr);
  }
  if (!ok) {
    *error = path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  png_image_free(&image);
  // A screenshot is a test's or a tool's, not the player's: no flush to the disk for it.
  std::string why;
  if (WriteFileWhole(path, png.data(), bytes, false, &why)) return true;
  *error = path + ": " + std::strerror(errno);
  return false;
}

}  // namespace pc
