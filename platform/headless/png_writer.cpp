// PNG screenshots through libpng's simplified interface: no time stamp, no text, so the
// same picture always gives the same bytes.
// Depends on: png_writer.h, libpng. Owns: no globals.
#include "platform/headless/png_writer.h"

#include <png.h>

#include <cstring>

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
  int ok = png_image_write_to_file(&image, path.c_str(), 0, rgb, width * 3, nullptr);
  if (!ok) {
    *error = path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  png_image_free(&image);
  return true;
}

}  // namespace pc
