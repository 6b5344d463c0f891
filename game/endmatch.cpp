// The end of a match, when a player's health has fallen below zero.
// Depends on: endmatch.h, game/match.h, base/colours.h, screen/screen.h. Owns: no globals.
#include "game/endmatch.h"

#include <cstring>

#include "base/colours.h"
#include "game/match.h"
#include "screen/screen.h"

// Until the statistics screen and its question exist, a lost match goes on as the answer
// Y does: the next match at once (the statistics screen comes later).
void PlayerKilled(char which) {
  (void)which;
  ResetOrvo();
  std::memset(Vaddr2, kPlayfieldColor, kFrameBytes);
  LoadPal("vumo.pal");
  DrawGameScreen();
}
