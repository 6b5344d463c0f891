// The keys of the page's keyboard as the PC keyboard's: KeyboardEvent.code names (physical
// key positions, whatever the layout) to set-1 key codes, through their USB HID usages, so
// that a key gives the same code here as in the SDL window.
// Depends on: platform/key_profile.h. Owns: no globals.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/key_profile.h"

namespace pc {

// One KeyboardEvent.code name and the USB HID keyboard usage of its key.
struct BrowserKeyName {
  const char* code;
  int usage;
};

constexpr size_t kBrowserKeyNames = 107;  // entries of BrowserKeyNames()

const BrowserKeyName* BrowserKeyNames();
//   every code name a PC key has, kBrowserKeyNames of them (the page learns the map from it)
KeyCode BrowserCodeToKey(std::string_view code);
//   the PC key of a KeyboardEvent.code, or 0 where the PC has none
const char* BrowserKeyCode(KeyCode key);
//   the first KeyboardEvent.code name of the PC key (its newer name), or nullptr for none

}  // namespace pc
