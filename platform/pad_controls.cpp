// The keys of a pad's controls, from the key profile.
// Depends on: pad_controls.h, key_profile.h. Owns: no globals.
#include "platform/pad_controls.h"

#include "platform/key_profile.h"

namespace pc {

KeyCode PadControlKey(int place, PadControl control, bool game_table) {
  switch (control) {
    case PadControl::kUp: return game_table ? PlayerKey(place, PlayerControl::kUp) : kMenuUpKey;
    case PadControl::kDown: return game_table ? PlayerKey(place, PlayerControl::kDown) : kMenuDownKey;
    case PadControl::kAction: return game_table ? PlayerKey(place, PlayerControl::kPullBack) : kMenuChooseKey;
    case PadControl::kStart: return kPauseGameKey;
    case PadControl::kBack: return kBackKey;
    case PadControl::kYes: return kYesKey;
    case PadControl::kNo: return kNoKey;
    case PadControl::kNone: break;
  }
  return 0;
}

}  // namespace pc
