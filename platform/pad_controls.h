// What a pad's controls do, whatever the pad and whichever front end reads it (the window's
// SDL pads, the page's Gamepad API): the keys they send, in a match and in the menus.
// Depends on: platform/kbc.h (key codes), key_profile.h (in pad_controls.cpp). Owns: no globals.
#pragma once

#include <cstdint>

#include "platform/kbc.h"

namespace pc {

// What a pad's control does, whatever the pad.
enum class PadControl : uint8_t { kNone, kUp, kDown, kAction, kStart, kBack, kYes, kNo };
constexpr int kPadControls = 8;  // PadControl's values

KeyCode PadControlKey(int place, PadControl control, bool game_table);
//   the key control sends on the pad in place (0 the left paddle's, 1 the right's): while
//   the game reads its own key table (game_table), up and down are the player's (A and Z, or
//   the cursor keys) and the action buttons pull back (Caps Lock, cursor right); in the
//   menus up and down are the cursor keys and an action button is Enter; Start is P, Back
//   Esc, the north face button Y and the east one N on either pad; 0 for kNone

}  // namespace pc
