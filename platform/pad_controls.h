// What a pad's controls do, whatever the pad and whichever front end reads it (the window's
// SDL pads, the page's Gamepad API): the keys they send, in a match and in the menus.
// Depends on: key_profile.h (the keys). Owns: no globals.
#pragma once

#include <cstdint>

#include "platform/key_profile.h"

namespace pc {

// What a pad's control does, whatever the pad.
enum class PadControl : uint8_t { kNone, kUp, kDown, kAction, kStart, kBack, kYes, kNo };
constexpr int kPadControls = 8;  // PadControl's values

KeyCode PadControlKey(int place, PadControl control, bool game_table);
//   the key control sends on the pad in place (0 the left paddle's, 1 the right's): while
//   the game reads its own key table (game_table, Machine::game_keyboard), up, down and the
//   action buttons are that player's keys of the key profile (A, Z and Caps Lock, or cursor
//   up, down and right); in the menus they are the menus' keys (cursor up, down, Enter);
//   Start pauses (P), Back is Esc, the north face button Y and the east one N on either
//   pad; 0 for kNone

}  // namespace pc
