// Key names and scan codes of the 102-key PC keyboard.
// Depends on: keynames.h, settings.h (its rule for numbers). Owns: no globals.
#include "platform/keynames.h"

#include <cctype>
#include <cstdio>

#include "platform/settings.h"

namespace pc {

namespace {

// Several names may share one key. KeyName returns the first match, so the preferred name stands
// first: 0x01 is reported as "ESC", not "ESCAPE".
struct Named {
  // Must be in capitals, since KeyByName capitalizes its input before comparing.
  const char* name;
  KeyCode key;
};

// Letters and digits are found by their character; these are the rest.
constexpr Named kNames[] = {
    {"ESC", 0x01},        {"ESCAPE", 0x01},     {"MINUS", 0x0C},      {"-", 0x0C},
    {"EQUALS", 0x0D},     {"=", 0x0D},          {"BACKSPACE", 0x0E},  {"TAB", 0x0F},
    {"LBRACKET", 0x1A},   {"[", 0x1A},          {"RBRACKET", 0x1B},   {"]", 0x1B},
    {"ENTER", 0x1C},      {"RETURN", 0x1C},     {"CTRL", 0x1D},       {"LCTRL", 0x1D},
    {"SEMICOLON", 0x27},  {";", 0x27},          {"APOSTROPHE", 0x28}, {"'", 0x28},
    {"GRAVE", 0x29},      {"`", 0x29},          {"SHIFT", 0x2A},      {"LSHIFT", 0x2A},
    {"BACKSLASH", 0x2B},  {"\\", 0x2B},         {"COMMA", 0x33},      {",", 0x33},
    {"PERIOD", 0x34},     {".", 0x34},          {"SLASH", 0x35},      {"/", 0x35},
    {"RSHIFT", 0x36},     {"KP*", 0x37},        {"ALT", 0x38},        {"LALT", 0x38},
    {"SPACE", 0x39},      {"CAPSLOCK", 0x3A},   {"CAPS", 0x3A},       {"F1", 0x3B},
    {"F2", 0x3C},         {"F3", 0x3D},         {"F4", 0x3E},         {"F5", 0x3F},
    {"F6", 0x40},         {"F7", 0x41},         {"F8", 0x42},         {"F9", 0x43},
    {"F10", 0x44},        {"NUMLOCK", 0x45},    {"SCROLLLOCK", 0x46}, {"KP7", 0x47},
    {"KP8", 0x48},        {"KP9", 0x49},        {"KP-", 0x4A},        {"KP4", 0x4B},
    {"KP5", 0x4C},        {"KP6", 0x4D},        {"KP+", 0x4E},        {"KP1", 0x4F},
    {"KP2", 0x50},        {"KP3", 0x51},        {"KP0", 0x52},        {"KP.", 0x53},
    {"LESS", 0x56},       {"F11", 0x57},        {"F12", 0x58},
    {"KPENTER", kExtended | 0x1C}, {"RCTRL", kExtended | 0x1D}, {"KP/", kExtended | 0x35},
    {"PRINTSCREEN", kPrintScreenKey}, {"RALT", kExtended | 0x38}, {"HOME", kExtended | 0x47},
    {"UP", kExtended | 0x48},  {"PGUP", kExtended | 0x49}, {"LEFT", kExtended | 0x4B},
    {"RIGHT", kExtended | 0x4D}, {"END", kExtended | 0x4F}, {"DOWN", kExtended | 0x50},
    {"PGDN", kExtended | 0x51}, {"INSERT", kExtended | 0x52}, {"DELETE", kExtended | 0x53},
    {"LWIN", kExtended | 0x5B}, {"RWIN", kExtended | 0x5C}, {"MENU", kExtended | 0x5D},
    {"PAUSE", kPauseKey},
};

// In keyboard order, parallel to kLetterCodes: 'A' is at index 10, and so is its code 0x1E. The
// loops stop at the terminating zero.
constexpr char kLetters[] = "QWERTYUIOPASDFGHJKLZXCVBNM";
constexpr KeyCode kLetterCodes[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                    0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                    0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};

}  // namespace

// Tries a single letter or digit, then the table, then a hex code. *key is written only on
// success, and an empty name matches nothing.
bool KeyByName(const std::string& name, KeyCode* key) {
  std::string up;
  for (char c : name) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (up.size() == 1) {
    char c = up[0];
    for (int i = 0; kLetters[i]; ++i) {
      if (kLetters[i] == c) {
        *key = kLetterCodes[i];
        return true;
      }
    }
    // The codes run on from '1' at 0x02, so '7' gives 0x08. '0' follows '9' on the keyboard and is
    // handled apart.
    if (c >= '1' && c <= '9') {
      *key = static_cast<KeyCode>(0x02 + (c - '1'));
      return true;
    }
    if (c == '0') {
      *key = 0x0B;
      return true;
    }
  }
  for (const Named& n : kNames) {
    if (up == n.name) {
      *key = n.key;
      return true;
    }
  }
  // A scan code: 0x1E, or 0xE048 for an extended key.
  if (up.size() > 2 && up[0] == '0' && up[1] == 'X') {
    uint64_t v = 0;
    // The prefix test sees a capital X because the name was capitalized, so "0x1e" works as well
    // as "0X1E".
    if (!ParseNumber(up.substr(2), 16, 0, 0xFFFF, &v)) return false;
    // Zero is refused because Kbc uses it for no key, and codes from 0x80 up because bit 7 marks a
    // release.
    if (v >= 0x01 && v <= 0x7F) {
      *key = static_cast<KeyCode>(v);
      return true;
    }
    // 0xE048 gives the same code as "UP". 0xE100 is outside this range, so Pause can be had only
    // by its name.
    if (v >= 0xE001 && v <= 0xE07F) {
      *key = static_cast<KeyCode>(kExtended | (v & 0x7F));
      return true;
    }
  }
  return false;
}

// Searches in the same order as KeyByName, so a name it returns leads back to the same key.
std::string KeyName(KeyCode key) {
  for (int i = 0; kLetters[i]; ++i)
    if (kLetterCodes[i] == key) return std::string(1, kLetters[i]);
  // 0x0B needs its own case: counting on from '1' would give ':' and not '0'.
  if (key >= 0x02 && key <= 0x0B) return std::string(1, key == 0x0B ? '0' : static_cast<char>('1' + key - 2));
  for (const Named& n : kNames)
    if (n.key == key) return n.name;
  // A 16-bit code takes at most seven bytes here with its terminator, as in "0xFFFF". An unnamed
  // code such as 0x54 is written in a form KeyByName reads back.
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(key));
  return buf;
}

}  // namespace pc
