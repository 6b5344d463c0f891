// The PC keys by USB HID keyboard usage (SDL's scancodes; the page's key names lead there):
// the physical keys give their set-1 codes, extended ones with their prefix.
// Depends on: platform/hid_keymap.h. Owns: no globals.
#include <gtest/gtest.h>

#include <utility>

#include "platform/hid_keymap.h"

namespace {

TEST(HidKeymap, PhysicalKeysGiveTheirSet1Codes) {
  const std::pair<int, pc::KeyCode> cases[] = {
      {4, 0x1E},                      // A
      {29, 0x2C},                     // Z (on a QWERTZ layout the key says Y: same code)
      {41, 0x01},                     // Escape
      {40, 0x1C},                     // Return
      {88, pc::kExtended | 0x1C},     // keypad Enter
      {84, pc::kExtended | 0x35},     // keypad /
      {57, 0x3A},                     // Caps Lock
      {82, pc::kExtended | 0x48},     // Up
      {81, pc::kExtended | 0x50},     // Down
      {79, pc::kExtended | 0x4D},     // Right
      {100, 0x56},                    // the 102nd key
      {224, 0x1D},                    // left Ctrl
      {228, pc::kExtended | 0x1D},    // right Ctrl
      {230, pc::kExtended | 0x38},    // right Alt
      {227, pc::kExtended | 0x5B},    // left Windows
      {101, pc::kExtended | 0x5D},    // Menu
      {70, pc::kPrintScreenKey},
      {72, pc::kPauseKey},
      {83, 0x45},                     // Num Lock
      {71, 0x46},                     // Scroll Lock
      {95, 0x47},                     // keypad 7
      {99, 0x53},                     // keypad .
      {68, 0x57},                     // F11
      {69, 0x58},                     // F12
      {0, 0}, {129, 0}, {-1, 0}, {100000, 0},  // no PC key
  };
  for (const auto& [usage, key] : cases) EXPECT_EQ(pc::HidUsageToKey(usage), key) << usage;
}

}  // namespace
