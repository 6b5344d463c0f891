// The window's size and place kept from one run to the next, in a small text file beside the
// settings (vumo-window.txt in the game's folder), never in the game's own record: one line
// "<width> <height> <x> <y>" after a comment. Read only from a regular file, written whole
// under a new name and renamed over the old one (platform/safe_file.h).
// Depends on: platform/sharp_scaler.h (PictureRect), platform/safe_file.h. Owns: no globals.
#pragma once

#include <string>

#include "platform/sharp_scaler.h"

namespace pc {

constexpr char kWindowPlaceFile[] = "vumo-window.txt";
constexpr int kMaxWindowSide = 16384;  // a size or a place beyond this is not a window's

bool ParseWindowPlace(const std::string& text, PictureRect* place);
//   the place of the file's text: comment lines (#) and blank ones skipped, then four whole
//   numbers; false (and *place untouched) for anything else, a size under 1 or a number past
//   kMaxWindowSide either way among them
std::string FormatWindowPlace(const PictureRect& place);
//   the file's text for place, which ParseWindowPlace reads back
bool LoadWindowPlace(const std::string& path, PictureRect* place, std::string* why);
//   the place kept at path; false without a word (*why empty) when there is no file, with
//   *why when there is one that cannot be read or says nothing ParseWindowPlace takes
bool SaveWindowPlace(const std::string& path, const PictureRect& place, std::string* why);
//   place kept at path, safely (WriteFileWhole); false with *why when it could not be

}  // namespace pc
