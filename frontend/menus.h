// The menus: where every match is started from.
// Depends on: nothing. Owns: no globals.
#pragma once

void DoMenus();
//   runs the menus until a match is to start, then hands over: the game's keyboard
//   handler installed, the console drained, the palette snapshot taken, faded to black,
//   the display cleared
