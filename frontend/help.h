// The help screens, shown from the menus and with F1 during a match.
// Depends on: nothing. Owns: no globals.
#pragma once

void Help();
//   shows the help pages until the player leaves them
