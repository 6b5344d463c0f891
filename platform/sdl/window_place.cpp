// The window's kept size and place: the file's text both ways, and its safe reading and
// writing.
// Depends on: window_place.h, platform/safe_file.h. Owns: no globals.
#include "platform/sdl/window_place.h"

#include <cstdlib>
#include <sstream>

#include "platform/safe_file.h"

namespace pc {

namespace {

constexpr size_t kMaxFileBytes = 1024;  // the file is one line and a comment

// A whole number of at most kMaxWindowSide either way, with nothing after it.
bool Number(const std::string& word, int* v) {
  if (word.empty() || word.size() > 6) return false;
  size_t at = word[0] == '-' ? 1 : 0;
  if (at == word.size()) return false;
  for (size_t i = at; i < word.size(); ++i)
    if (word[i] < '0' || word[i] > '9') return false;
  const long n = std::strtol(word.c_str(), nullptr, 10);
  if (n < -kMaxWindowSide || n > kMaxWindowSide) return false;
  *v = static_cast<int>(n);
  return true;
}

}  // namespace

bool ParseWindowPlace(const std::string& text, PictureRect* place) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string w[5];
    int n = 0;
    while (n < 5 && words >> w[n]) ++n;
    PictureRect r;
    if (n != 4 || !Number(w[0], &r.w) || !Number(w[1], &r.h) || !Number(w[2], &r.x) || !Number(w[3], &r.y) ||
        r.w < 1 || r.h < 1)
      return false;
    *place = r;
    return true;
  }
  return false;
}

std::string FormatWindowPlace(const PictureRect& place) {
  return "# The game window's width, height and place when VUMO! last ended; delete it to start afresh.\n" +
         std::to_string(place.w) + " " + std::to_string(place.h) + " " + std::to_string(place.x) + " " +
         std::to_string(place.y) + "\n";
}

bool LoadWindowPlace(const std::string& path, PictureRect* place, std::string* why) {
  why->clear();
  std::string text;
  const ReadResult read = ReadFileUpTo(path, kMaxFileBytes, &text, why);
  if (read == ReadResult::kMissing) why->clear();
  if (read != ReadResult::kRead) return false;
  if (ParseWindowPlace(text, place)) return true;
  *why = path + ": not \"<width> <height> <x> <y>\"; the window opens at its own size";
  return false;
}

bool SaveWindowPlace(const std::string& path, const PictureRect& place, std::string* why) {
  const std::string text = FormatWindowPlace(place);
  return WriteFileWhole(path, text.data(), text.size(), false, why);
}

}  // namespace pc
