// mkicon: makes the game's icon from the text sources in assets/: PNGs at the sizes desktops
// use, in the freedesktop.org icon theme layout (<dir>/hicolor/<n>x<n>/apps/vumo.png), and
// the header that builds the window's icon into the program.
//   mkicon --assets <dir> --icons <dir> --header <file>
// A problem in a source prints "<file>:<line>: <what>" and nothing is written.
// Depends on: icon.h, tools/mkdata (the sources), libpng. Owns: no globals.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/mkicon/icon.h"

namespace {

bool WritePng(const std::string& path, const mkicon::Image& img) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  if (ok && setjmp(png_jmpbuf(png))) ok = false;
  if (ok) {
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(img.size), static_cast<png_uint_32>(img.size), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < img.size; ++y)
      png_write_row(png, reinterpret_cast<png_const_bytep>(&img.pixels[static_cast<size_t>(y) * img.size]));
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  return std::fclose(f) == 0 && ok;
}

// Writes beside the target, then renames over it, so a build never leaves half a file.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  return ok && std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string assets, icons, header;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--assets") == 0) {
      assets = argv[i + 1];
    } else if (std::strcmp(argv[i], "--icons") == 0) {
      icons = argv[i + 1];
    } else if (std::strcmp(argv[i], "--header") == 0) {
      header = argv[i + 1];
    }
  }
  if (assets.empty() || icons.empty() || header.empty()) {
    std::fprintf(stderr, "usage: mkicon --assets <dir> --icons <dir> --header <file>\n");
    return 2;
  }
  mkdata::Diags diags;
  std::vector<mkdata::SpriteRecord> sprites;
  std::optional<mkdata::Palette> palette;
  if (std::optional<std::string> text = mkdata::ReadFile(assets + "/sprites.txt")) {
    sprites = mkdata::ParseSprites(*text, assets + "/sprites.txt", diags);
  } else {
    diags.push_back({assets + "/sprites.txt", 0, "cannot be read"});
  }
  if (std::optional<std::string> text = mkdata::ReadFile(assets + "/palette.txt")) {
    palette = mkdata::ParsePalette(*text, assets + "/palette.txt", diags);
  } else {
    diags.push_back({assets + "/palette.txt", 0, "cannot be read"});
  }
  mkicon::Image base;
  if (diags.empty() && palette) base = mkicon::ComposeIcon(sprites, *palette, diags);
  for (const mkdata::Diag& d : diags) std::fprintf(stderr, "%s\n", d.str().c_str());
  if (!diags.empty() || base.size == 0) {
    std::fprintf(stderr, "mkicon: nothing written\n");
    return 1;
  }
  for (int size : mkicon::kIconSizes) {
    std::string dir = icons + "/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::string tmp = dir + "/vumo.png.tmp";
    if (!WritePng(tmp, mkicon::ScaleIcon(base, size)) || std::rename(tmp.c_str(), (dir + "/vumo.png").c_str()) != 0) {
      std::fprintf(stderr, "mkicon: cannot write %s/vumo.png\n", dir.c_str());
      return 1;
    }
  }
  std::string text = mkicon::EncodeHeader(mkicon::ScaleIcon(base, mkicon::kWindowIconSize));
  if (!WriteFile(header, std::vector<uint8_t>(text.begin(), text.end()))) {
    std::fprintf(stderr, "mkicon: cannot write %s\n", header.c_str());
    return 1;
  }
  return 0;
}
