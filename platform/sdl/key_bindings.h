// The players' keys moved to other physical keys of the window's keyboard: the bindings file
// beside vumo!.cfg (kKeyFile), read into a table from each physical key to the key the
// machine is told of. The game's own key table (its Ctrls) stays as it is: a key moved from
// A to W means that W sends A and the A key sends nothing. And the holders of each key: a
// key that two sources hold (a pad and the keyboard) goes down once and up with the last.
// No SDL here, so the tests reach it all.
// Depends on: platform/key_profile.h (whose key is which), platform/keynames.h. Owns: no globals.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/key_profile.h"

namespace pc {

// The six keys the players play with (the key profile's), as the bindings file names them:
// "player1.up" ... "player2.pullback".
constexpr int kPlayerKeyCount = kProfilePlayers * kPlayerControls;
std::string PlayerKeyName(int i);
//   the name of player key i: player i / 3, control i % 3 of PlayerControl

class KeyBindings {
 public:
  KeyBindings();
  //   every key sends itself

  void Parse(const std::string& text, const std::string& file, std::vector<std::string>* messages);
  //   takes the bindings of text (the file's contents, named file in messages), a line each:
  //   "player1.up = W"; blank lines and everything from '#' on are ignored. A player key given
  //   on several lines is played by each of their keys, and its own default key then sends
  //   nothing (unless a line binds that key too). A line that does not parse, names no key,
  //   a key the game keeps for itself (kGameKeys), or a key an earlier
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
