// The PC keyboard's set-1 key codes by USB HID keyboard usage (the physical key positions
// that SDL's scancodes and the browser's KeyboardEvent.code both name).
// TEMPORARY COPY: the table is platform/sdl/sdl_keymap.cpp's, written with HID usage numbers
// instead of SDL's names, until it moves out of platform/sdl into platform/ for both front
// ends; tests/browser/browser_keymap_test.cpp checks that the two give the same codes.
// Depends on: platform/kbc.h. Owns: no globals.
#pragma once

#include "platform/kbc.h"

namespace pc {

KeyCode HidUsageToKey(int usage);
//   the PC key at the position of USB HID keyboard usage, or 0 where the PC has none

}  // namespace pc
