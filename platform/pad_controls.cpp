// The keys of a pad's controls.
// Depends on: pad_controls.h. Owns: no globals.
#include "platform/pad_controls.h"

namespace pc {

namespace {

constexpr KeyCode kKeyA = 0x1E, kKeyZ = 0x2C, kKeyCapsLock = 0x3A, kKeyEnter = 0x1C, kKeyEsc = 0x01,
                  kKeyP = 0x19, kKeyY = 0x15, kKeyN = 0x31;
constexpr KeyCode kKeyUp = kExtended | 0x48, kKeyDown = kExtended | 0x50, kKeyRight = kExtended | 0x4D;

}  // namespace

KeyCode PadControlKey(int place, PadControl control, bool game_table) {
  const bool left = place == 0;
  switch (control) {
    case PadControl::kUp: return game_table && left ? kKeyA : kKeyUp;
    case PadControl::kDown: return game_table && left ? kKeyZ : kKeyDown;
    case PadControl::kAction: return !game_table ? kKeyEnter : left ? kKeyCapsLock : kKeyRight;
    case PadControl::kStart: return kKeyP;
    case PadControl::kBack: return kKeyEsc;
    case PadControl::kYes: return kKeyY;
    case PadControl::kNo: return kKeyN;
    case PadControl::kNone: break;
  }
  return 0;
}

}  // namespace pc
