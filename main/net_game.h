// What this game tells net play about itself, for the program and the page alike: the data
// files both sides must have alike, the settings file the host sends, where the joining
// side keeps the host's settings, the game's letters for the net game's words, and the words
// of a net game's end shown over the menus of the game alone that it went back to.
// Depends on: platform/host.h, platform/net/net_host.h. Owns: no globals.
#pragma once

#include <memory>
#include <string>

#include "platform/host.h"
#include "platform/net/net_host.h"

pc::NetGame ThisNetGame();
//   the game's side of a net game (no back_to_menus: the front end's choice)
std::unique_ptr<pc::Host> WithNetGameOverNotice(std::unique_ptr<pc::Host> host);
//   host as it is, or, back from a net game (VUMO_NET_NOTICE: why it ended), with those
//   words over its first seconds; the setting is taken away either way

constexpr const char* kNetNoticeSetting = "VUMO_NET_NOTICE";  // why a net game went back to the menus
