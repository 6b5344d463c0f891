// The keys the game reads, by their scan codes (set 1 make codes: the index of a key in the
// key table). The grey cursor keys send 0xE0 first and land on the keypad's codes. The
// players' keys and the game's own come from the key profile, which the front ends read too;
// the debugging keys are the game's alone.
// Depends on: platform/key_profile.h. Owns: no globals.
#pragma once

#include "platform/key_profile.h"

// The players' keys as the key table has them, player 0 or 1.
constexpr unsigned char PlayerKeyCode(int player, pc::PlayerControl control) {
  return static_cast<unsigned char>(pc::MakeCode(pc::PlayerKey(player, control)));
}

constexpr int kKeyEsc = pc::MakeCode(pc::kBackKey);
constexpr int kKeyY = pc::MakeCode(pc::kYesKey), kKeyN = pc::MakeCode(pc::kNoKey);
constexpr int kKeyP = pc::MakeCode(pc::kPauseGameKey);
constexpr int kKeyF1 = pc::MakeCode(pc::kHelpKey), kKeyF2 = pc::MakeCode(pc::kSoundKey);
constexpr int kKeyA = pc::MakeCode(pc::key::kA), kKeyZ = pc::MakeCode(pc::key::kZ);
constexpr int kKeyCapsLock = pc::MakeCode(pc::key::kCapsLock);
constexpr int kKeyUp = pc::MakeCode(pc::key::kUp), kKeyDown = pc::MakeCode(pc::key::kDown);
constexpr int kKeyRight = pc::MakeCode(pc::key::kRight);

// Debugging keys.
constexpr int kKey1 = 2, kKey2 = 3;
constexpr int kKeyO = 24;
constexpr int kKeyCtrl = 29;
constexpr int kKeyK = 37, kKeyL = 38, kKeySemicolon = 39;
constexpr int kKeyF3 = 61, kKeyF5 = 63, kKeyF6 = 64, kKeyF10 = 68;
constexpr int kKeyF11 = 87, kKeyF12 = 88;
