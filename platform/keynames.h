// The names of the PC keyboard's keys, as key scripts and messages write them ("A", "ESC",
// "UP", "F12", "KP8", "CAPSLOCK"), and their scan codes.
// Depends on: kbc.h. Owns: no globals.
#pragma once

#include <string>

#include "platform/kbc.h"

namespace pc {

// The key named name (any case), or a scan code written as 0xNN / 0xE0NN; false if none.
bool KeyByName(const std::string& name, KeyCode* key);
// The key's name, or its code in hex when it has none.
std::string KeyName(KeyCode key);

}  // namespace pc
