// The PC keyboard's set-1 key codes by USB HID keyboard usage: the physical key positions,
// whatever the layout, that SDL's scancodes are and the browser's KeyboardEvent.code names
// stand for, so a key gives the same code in the window and on the page.
// Depends on: platform/kbc.h. Owns: no globals.
#pragma once

#include "platform/kbc.h"

namespace pc {

KeyCode HidUsageToKey(int usage);
//   the PC key at the position of USB HID keyboard usage, or 0 where the PC has none

}  // namespace pc
