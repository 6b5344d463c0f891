// The players' keys moved to other physical keys of the window's keyboard: the bindings file
// beside vumo!.cfg (vumo-keys.txt), read into a table from each physical key to the key the
// machine is told of. The game's own key table (its Ctrls) stays as it is: a key moved from
// A to W means that W sends A and the A key sends nothing. And the holders of each key: a
// key that two sources hold (a pad and the keyboard) goes down once and up with the last.
// No SDL here, so the tests reach it all.
// Depends on: platform/kbc.h (platform/keynames.h in key_bindings.cpp). Owns: no globals.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/kbc.h"

namespace pc {

constexpr int kKeySlots = 512;  // KeyCodes as table indices: plain, extended (256 on), Pause (511)

// The table index of a key: its make code, 256 on for the extended keys, 511 for Pause.
constexpr int KeySlot(KeyCode key) {
  return key == kPauseKey ? kKeySlots - 1 : ((key & kExtended) ? 256 : 0) | (key & 0x7F);
}

// The six keys the players play with, as the bindings file names them.
struct PlayerKey {
  const char* name;      // "player1.up"
  KeyCode game_key;      // the key the game reads for it, and its default physical key
};
constexpr int kPlayerKeyCount = 6;  // up, down and pull back for each of two players
constexpr std::array<PlayerKey, kPlayerKeyCount> kBindablePlayerKeys = {{
    {"player1.up", 0x1E},                    // A
    {"player1.down", 0x2C},                  // Z
    {"player1.pullback", 0x3A},              // Caps Lock
    {"player2.up", kExtended | 0x48},        // cursor up
    {"player2.down", kExtended | 0x50},      // cursor down
    {"player2.pullback", kExtended | 0x4D},  // cursor right
}};

constexpr char kBindingsFile[] = "vumo-keys.txt";  // in the game's folder, beside vumo!.cfg

class KeyBindings {
 public:
  KeyBindings();
  //   every key sends itself

  void Parse(const std::string& text, const std::string& file, std::vector<std::string>* messages);
  //   takes the bindings of text (the file's contents, named file in messages), a line each:
  //   "player1.up = W"; blank lines and everything from '#' on are ignored. A player key given
  //   on several lines is played by each of their keys, and its own default key then sends
  //   nothing (unless a line binds that key too). A line that does not parse, names no key,
  //   a key the game keeps for itself (Esc, Enter, P, Y, N, F1, F2), or a key an earlier
  //   line bound to another player key is ignored, with "file:line: what" in messages; a
  //   player key left without a good line keeps its default. A line that takes a key from
  //   a player key that then has none says so too.
  bool Load(const std::string& path, std::vector<std::string>* messages);
  //   Parse on the file at path; false (and the defaults) when there is no such file, with a
  //   message when it exists but cannot be read
  KeyCode Translate(KeyCode physical) const { return table_[KeySlot(physical)]; }
  //   the key the machine is told of when the physical key goes down or up; 0 for none

 private:
  std::array<KeyCode, kKeySlots> table_{};
};

// How many sources hold each key down: the window's keyboard (one source a physical key)
// and every control of every pad.
class KeyHolders {
 public:
  bool Press(KeyCode key) { return key && held_[KeySlot(key)]++ == 0; }
  //   one more source holds key; true when it is the first (the machine is told)
  bool Release(KeyCode key) {
    if (!key || held_[KeySlot(key)] == 0) return false;
    return --held_[KeySlot(key)] == 0;
  }
  //   one source lets go; true when it was the last (the machine is told)
  void Clear() { held_.fill(0); }
  //   nobody holds anything (the machine released every key)

 private:
  std::array<uint8_t, kKeySlots> held_{};  // sources holding each key
};

}  // namespace pc
