// Settings and numbers parsed by one rule: every front-end setting from the environment
// (VUMO_*) and every number in a file the machine reads (a recording, a key script).
// The rule: a value is taken exactly as written, with no blank before, after or inside it;
// an absent or empty setting means its default; a 0/1 setting takes "0" or "1" and nothing
// else; a number is plain digits (no sign, no "0x") within its range. A refusal names the
// setting and what it takes: "VUMO_SCALE=big: takes a whole number from 1 to 16".
// Depends on: nothing. Owns: no globals.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

bool ParseNumber(const std::string& text, int base, uint64_t min, uint64_t max, uint64_t* value);
//   text as a number in base 10 or 16 within [min, max]; false (value untouched) otherwise
bool ParsePort(const std::string& text, int* port);
//   a Sound Blaster base port: hex 100 to FFF0, or "none" / "0" for no card
//   (SoundBlaster::kNoCard); false (port untouched) otherwise

// Environment settings. Each leaves *value as it is when the setting is absent or empty,
// and on a value that breaks the rule returns false with "NAME=value: takes ..." in *error.
bool FlagSetting(const char* name, bool* value, std::string* error);
//   "0" or "1"
bool NumberSetting(const char* name, uint64_t min, uint64_t max, uint64_t* value, std::string* error);
//   a decimal number from min to max
bool IntSetting(const char* name, int min, int max, int* value, std::string* error);
//   the same for an int setting (0 <= min <= max)
bool PortSetting(const char* name, int* port, std::string* error);
//   a port as ParsePort takes it
bool ChoiceSetting(const char* name, const char* const* words, int count, int* index, std::string* error);
//   one of count words, exactly as written; *index is its place among them
bool PathSetting(const char* name, std::string* value, std::string* error);
//   a file or folder name, taken whole; blanks at either end are refused (a slip, not a name)
bool SettingGiven(const char* name);
//   true when the setting is present and not empty

}  // namespace pc
