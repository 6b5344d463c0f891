// The one rule for settings and numbers: parsing, and the messages that name what a
// setting takes.
// Depends on: settings.h, sblaster.h (the no-card port). Owns: no globals.
#include "platform/settings.h"

#include <cstdio>
#include <cstdlib>

#include "platform/sblaster.h"

namespace pc {

namespace {

constexpr int kMinPort = 0x100, kMaxPort = 0xFFF0;  // the ports a card's base may take

// Takes hex letters in either case. The 99 for any other character is above both bases, so the
// caller's single test against the base turns away signs, blanks and the x of "0x" as well as a
// letter in a decimal number.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Affects only the wording of a refusal, since the value has already been turned down when this is
// asked.
bool HasBlank(const std::string& s) {
  for (char c : s)
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') return true;
  return false;
}

// "NAME=value: takes what", with a word on blanks when they are the fault.
std::string Refusal(const char* name, const std::string& value, const std::string& takes) {
  std::string s = std::string(name) + "=" + value + ": takes " + takes;
  if (HasBlank(value)) s += ", with no blanks";
  return s;
}

// The setting's text, or null when it is absent or empty (the default).
const char* Given(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

}  // namespace

bool ParseNumber(const std::string& text, int base, uint64_t min, uint64_t max, uint64_t* value) {
  if (text.empty() || (base != 10 && base != 16)) return false;
  uint64_t v = 0;
  for (char c : text) {
    int d = DigitValue(c);
    if (d >= base) return false;
    // Past max is refused before it can overflow.
    if (v > (max - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return false;
    // Digits build up from the left: "220" in base 16 goes 2, 34, 544. Leading zeros add nothing,
    // so "007" reads as 7.
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  // The minimum can be tested only after the last digit, because the start of a good number may
  // lie below it, as 2 and 0x22 do on the way to 0x220.
  if (v < min) return false;
  *value = v;
  return true;
}

bool ParsePort(const std::string& text, int* port) {
  // These words come before the number parse, which would refuse 0 as below kMinPort. The match is
  // exact, so "None" and "00" are refused.
  if (text == "none" || text == "NONE" || text == "0") {
    *port = SoundBlaster::kNoCard;
    return true;
  }
  uint64_t v = 0;
  if (!ParseNumber(text, 16, kMinPort, kMaxPort, &v)) return false;
  *port = static_cast<int>(v);
  return true;
}

bool FlagSetting(const char* name, bool* value, std::string* error) {
  const char* v = Given(name);
  // True means absent as well as accepted, so the caller puts the default in *value beforehand.
  if (!v) return true;
  std::string s(v);
  if (s != "0" && s != "1") {
    *error = Refusal(name, s, "0 or 1");
    return false;
  }
  *value = s == "1";
  return true;
}

bool NumberSetting(const char* name, uint64_t min, uint64_t max, uint64_t* value, std::string* error) {
  const char* v = Given(name);
  if (!v) return true;
  if (!ParseNumber(v, 10, min, max, value)) {
    *error = Refusal(name, v, "a whole number from " + std::to_string(min) + " to " + std::to_string(max));
    return false;
  }
  return true;
}

bool IntSetting(const char* name, int min, int max, int* value, std::string* error) {
  uint64_t v = 0;
  // v stays 0 when the setting is absent, and the call still returns true. Without the
  // SettingGiven test that 0 would replace the caller's default.
  if (!NumberSetting(name, static_cast<uint64_t>(min), static_cast<uint64_t>(max), &v, error)) return false;
  if (SettingGiven(name)) *value = static_cast<int>(v);
  return true;
}

bool PortSetting(const char* name, int* port, std::string* error) {
  const char* v = Given(name);
  if (!v) return true;
  if (!ParsePort(v, port)) {
    char range[48];
    // The text takes 39 characters and its terminator; snprintf would cut longer wording to fit
    // range.
    std::snprintf(range, sizeof range, "a port in hex from %X to %X, or none", kMinPort, kMaxPort);
    *error = Refusal(name, v, range);
    return false;
  }
  return true;
}

bool ChoiceSetting(const char* name, const char* const* words, int count, int* index, std::string* error) {
  const char* v = Given(name);
  if (!v) return true;
  std::string takes;
  for (int i = 0; i < count; ++i) {
    if (std::string(v) == words[i]) {
      *index = i;
      return true;
    }
    // The list grows during the search and is complete only when no word matched. Three words read
    // "a, b or c", two read "a or b".
    takes += i == 0 ? "" : i + 1 == count ? " or " : ", ";
    takes += words[i];
  }
  *error = Refusal(name, v, takes);
  return false;
}

bool PathSetting(const char* name, std::string* value, std::string* error) {
  const char* v = Given(name);
  if (!v) return true;
  std::string s(v);
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  // front() and back() need a non-empty string, which Given ensures by returning null for an empty
  // setting. Blanks inside a name pass.
  if (blank(s.front()) || blank(s.back())) {
    *error = std::string(name) + "=" + s + ": takes a file or folder name, with no blanks at either end";
    return false;
  }
  *value = s;
  return true;
}

bool SettingGiven(const char* name) { return Given(name) != nullptr; }

}  // namespace pc
