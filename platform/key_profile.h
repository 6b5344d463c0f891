// Whose key is which on the PC's keyboard: a key by its set-1 code, the three keys of each
// player (up, down, pull back), the keys the game keeps for its own commands and questions,
// and the keys the menus are worked with. The front ends (the window, its pads and moved
// keys, the page) and the game's own scan codes (base/scancodes.h) all read them here.
// Depends on: <array>, <cstddef>, <cstdint> only (the game's folders include it: nothing of the
// machine comes with it). Owns: no globals.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

// A physical key: its set-1 make code, with kExtended for keys sent after 0xE0.
using KeyCode = uint16_t;
constexpr KeyCode kExtended = 0xE000;
constexpr KeyCode kPauseKey = 0xE100;   // sends 0xE1 1D 45 E1 9D C5 on press, nothing on release
constexpr KeyCode kPrintScreenKey = kExtended | 0x37;  // 0xE0 2A E0 37, released 0xE0 B7 E0 AA

constexpr int kKeySlots = 512;  // KeyCodes as table indices: plain, extended (256 on), Pause (511)

constexpr int KeySlot(KeyCode key) {
  return key == kPauseKey ? kKeySlots - 1 : ((key & kExtended) ? 256 : 0) | (key & 0x7F);
}
//   the table index of key: its make code, 256 on for the extended keys, 511 for Pause
constexpr KeyCode SlotKey(int slot) {
  return slot == kKeySlots - 1 ? kPauseKey : static_cast<KeyCode>(((slot & 256) ? kExtended : 0) | (slot & 0x7F));
}
//   the key at a table index (KeySlot's inverse on every key it numbers)
constexpr int MakeCode(KeyCode key) { return key & 0x7F; }
//   the byte the key sends past any 0xE0 prefix: what a handler that skips the prefix sees
//   (the grey cursor keys then read as the keypad's)

// The keys named by the players' and the game's keys below.
namespace key {
constexpr KeyCode kEsc = 0x01, kP = 0x19, kY = 0x15, kEnter = 0x1C, kA = 0x1E, kZ = 0x2C, kN = 0x31,
                  kCapsLock = 0x3A, kF1 = 0x3B, kF2 = 0x3C;
constexpr KeyCode kKeypadEnter = kExtended | 0x1C, kUp = kExtended | 0x48, kRight = kExtended | 0x4D,
                  kDown = kExtended | 0x50;
}  // namespace key

// --- The players ---------------------------------------------------------------------

constexpr int kProfilePlayers = 2;  // the left paddle's player (0) and the right's (1)
enum class PlayerControl : uint8_t { kUp, kDown, kPullBack };
constexpr int kPlayerControls = 3;
constexpr std::array<PlayerControl, kPlayerControls> kEveryPlayerControl = {
    PlayerControl::kUp, PlayerControl::kDown, PlayerControl::kPullBack};

struct PlayerKeys {
  KeyCode up, down, pull_back;
};
// The left player plays A, Z and Caps Lock; the right the grey cursor up, down and right.
constexpr std::array<PlayerKeys, kProfilePlayers> kPlayerKeys = {{
    {key::kA, key::kZ, key::kCapsLock},
    {key::kUp, key::kDown, key::kRight},
}};

constexpr KeyCode PlayerKey(int player, PlayerControl control) {
  const PlayerKeys& k = kPlayerKeys[static_cast<std::size_t>(player)];
  return control == PlayerControl::kUp ? k.up : control == PlayerControl::kDown ? k.down : k.pull_back;
}
//   the key of player's control (player 0 or 1)
constexpr bool FindPlayerKey(KeyCode key, int* player, PlayerControl* control) {
  for (int p = 0; p < kProfilePlayers; ++p)
    for (PlayerControl c : kEveryPlayerControl)
      if (PlayerKey(p, c) == key) {
        *player = p;
        *control = c;
        return true;
      }
  return false;
}
//   whose control key is: true with the player and the control, false for a key no player has
constexpr KeyCode AsPlayersKey(KeyCode key, int player) {
  int owner = 0;
  PlayerControl control = PlayerControl::kUp;
  return FindPlayerKey(key, &owner, &control) ? PlayerKey(player, control) : key;
}
//   the key of the same control of player when key is a player's (the left player's A as the
//   right player's is cursor up: a player's usual keys steering the other paddle), else key
constexpr const char* PlayerControlName(PlayerControl control) {
  return control == PlayerControl::kUp ? "up" : control == PlayerControl::kDown ? "down" : "pullback";
}
//   "up", "down", "pullback"

// --- The game's own keys ---------------------------------------------------------------

constexpr KeyCode kBackKey = key::kEsc;      // cancels a match (the game asks first)
constexpr KeyCode kChooseKey = key::kEnter;  // chooses a menu line, turns a help page
constexpr KeyCode kPauseGameKey = key::kP;   // pauses a match and goes on with it
constexpr KeyCode kYesKey = key::kY, kNoKey = key::kN;  // the game's questions
constexpr KeyCode kHelpKey = key::kF1;       // the help, from a match
constexpr KeyCode kSoundKey = key::kF2;      // the sound off and on again, in a match

// Keys the game reads for its commands and questions: a player given one would stop it
// doing what it does.
constexpr std::array<KeyCode, 8> kGameKeys = {
    kBackKey, kChooseKey, key::kKeypadEnter, kPauseGameKey, kYesKey, kNoKey, kHelpKey, kSoundKey};

constexpr bool IsGameKey(KeyCode k) {
  for (KeyCode g : kGameKeys)
    if (g == k) return true;
  return false;
}
//   true for the keys of kGameKeys

// The menus are worked with the cursor keys and Enter, whoever plays which paddle.
constexpr KeyCode kMenuUpKey = key::kUp, kMenuDownKey = key::kDown, kMenuChooseKey = kChooseKey;

// The file in the game's folder, beside vumo!.cfg, that moves the players' keys to others
// (the window reads it; platform/sdl/key_bindings.h).
constexpr char kKeyFile[] = "vumo-keys.txt";

}  // namespace pc
