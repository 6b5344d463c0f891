// The key profile: whose key is which, by the keys' names; the game's key table and the pads
// take the same keys from it; every key's table index and back.
// Depends on: platform/key_profile.h, platform/keynames.h, platform/sdl/sdl_pads.h
// (PadControlKey), game/state.h (kPlayerKeys). Owns: no globals.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/state.h"
#include "platform/key_profile.h"
#include "platform/keynames.h"
#include "platform/sdl/sdl_pads.h"

namespace {

using pc::KeyCode;
using pc::PlayerControl;

struct ProfileKey {
  int player;
  PlayerControl control;
  const char* name;     // the key's name, as the key scripts and the key file write it
  int table_code;       // where the game's key table holds it
};

constexpr ProfileKey kProfile[] = {
    {0, PlayerControl::kUp, "A", 30},        {0, PlayerControl::kDown, "Z", 44},
    {0, PlayerControl::kPullBack, "CAPSLOCK", 58}, {1, PlayerControl::kUp, "UP", 72},
    {1, PlayerControl::kDown, "DOWN", 80},   {1, PlayerControl::kPullBack, "RIGHT", 77},
};

unsigned char CtrlOf(const CtrlsStruct& c, PlayerControl control) {
  return control == PlayerControl::kUp ? c.up : control == PlayerControl::kDown ? c.down : c.charge;
}

TEST(KeyProfile, EachPlayersKeysAreTheOnesTheGameAndThePadsPlay) {
  for (const ProfileKey& k : kProfile) {
    SCOPED_TRACE(k.name);
    const KeyCode key = pc::PlayerKey(k.player, k.control);
    EXPECT_EQ(pc::KeyName(key), k.name);
    EXPECT_EQ(CtrlOf(kPlayerKeys[k.player], k.control), k.table_code);
    int player = -1;
    PlayerControl control{};
    ASSERT_TRUE(pc::FindPlayerKey(key, &player, &control));
    EXPECT_EQ(player, k.player);
    EXPECT_EQ(control, k.control);
    EXPECT_FALSE(pc::IsGameKey(key));
    // The same control of either player.
    for (int other = 0; other < pc::kProfilePlayers; ++other)
      EXPECT_EQ(pc::AsPlayersKey(key, other), pc::PlayerKey(other, k.control));
    // In a match a pad plays its place's keys.
    const pc::PadControl pad = k.control == PlayerControl::kUp     ? pc::PadControl::kUp
                               : k.control == PlayerControl::kDown ? pc::PadControl::kDown
                                                                   : pc::PadControl::kAction;
    EXPECT_EQ(pc::PadControlKey(k.player, pad, true), key);
  }
}

TEST(KeyProfile, TheGamesOwnKeysAreNoPlayersAndTheMenusUseTheCursorKeys) {
  std::string names;
  for (KeyCode k : pc::kGameKeys) {
    names += pc::KeyName(k) + " ";
    int player = -1;
    PlayerControl control{};
    EXPECT_FALSE(pc::FindPlayerKey(k, &player, &control)) << pc::KeyName(k);
    EXPECT_TRUE(pc::IsGameKey(k));
    EXPECT_EQ(pc::AsPlayersKey(k, 1), k);  // no player's: itself
  }
  EXPECT_EQ(names, "ESC ENTER KPENTER P Y N F1 F2 ");
  for (const char* other : {"W", "KP8", "LSHIFT", "F3", "SPACE"}) {
    KeyCode k = 0;
    ASSERT_TRUE(pc::KeyByName(other, &k));
    EXPECT_FALSE(pc::IsGameKey(k)) << other;
    int player = -1;
    PlayerControl control{};
    EXPECT_FALSE(pc::FindPlayerKey(k, &player, &control)) << other;
  }
  EXPECT_EQ(pc::KeyName(pc::kMenuUpKey) + pc::KeyName(pc::kMenuDownKey) + pc::KeyName(pc::kMenuChooseKey),
            "UPDOWNENTER");
}

TEST(KeyProfile, EveryKeyHasATableIndexOfItsOwnAndBack) {
  std::set<int> slots;
  auto check = [&](KeyCode key) {
    const int slot = pc::KeySlot(key);
    ASSERT_GE(slot, 0);
    ASSERT_LT(slot, pc::kKeySlots);
    EXPECT_TRUE(slots.insert(slot).second) << std::hex << key;
    EXPECT_EQ(pc::SlotKey(slot), key) << std::hex << key;
  };
  for (KeyCode code = 1; code < 0x80; ++code) {
    check(code);
    check(pc::kExtended | code);
  }
  check(pc::kPauseKey);
  EXPECT_EQ(pc::MakeCode(pc::kExtended | 0x48), 0x48);  // cursor up reads as the keypad's 8
}

}  // namespace
