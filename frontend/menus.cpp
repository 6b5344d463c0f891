// The menus and their hand-over to a match.
// Depends on: menus.h, input/keyboard.h, screen/screen.h, platform/dos.h. Owns: no globals.
#include "frontend/menus.h"

#include <cstring>

#include "input/keyboard.h"
#include "platform/dos.h"
#include "screen/screen.h"

// Only the hand-over to a match for now: the menu screens come later.
void DoMenus() {
  InitKbd();
  // Keys typed before the match must not reach it through the console.
  while (kbhit()) getch();
  GetAllPal(&VumoPal[0][0]);
  FadeTo(0, 0, 0, 0);
  std::memset(SegA000, 0, kFrameBytes);
}
