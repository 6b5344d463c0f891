// Net play in the page: the page's way to the relay (the browser's WebSocket, a RelayCarrier
// of platform/net/relay_carrier.h, defined here for the page's build), and the way back from
// a net game to the game alone (the page opened again without its net game).
// Depends on: <string>. Owns: no globals.
#pragma once

#include <string>

namespace pc {

void PageNetBackToMenus(const std::string& why);
//   the net game is over, not by this side's choice (why): the page is opened again at the
//   game's menus, alone, with why over them for their first seconds, as soon as the program
//   gives control back to it; the program ends meanwhile (the page takes no notice of its
//   exit status)
void PageNetWatchTheEnd();
//   from here on the program's end is seen (its exit handlers, run after this one's, cannot
//   give control back to the page): the relay's connection then closes at once, what was
//   sent still going, with no wait; call it once the machine is powered on

}  // namespace pc
