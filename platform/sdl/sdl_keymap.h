// The keys of the window's keyboard as the PC keyboard's: SDL scancodes (physical key
// positions, whatever the layout) to set-1 key codes of a 102-key PC keyboard.
// Depends on: platform/key_profile.h (no SDL header: scancodes are passed as their numbers, the USB
// HID keyboard usages). Owns: no globals.
#pragma once

#include "platform/key_profile.h"

namespace pc {

KeyCode SdlScancodeToKey(int scancode);
//   the PC key at the position of SDL scancode (an SDL_Scancode), or 0 where the PC has none

}  // namespace pc
