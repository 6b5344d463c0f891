// The computer player's move for a paddle it plays.
// Depends on: computer.h. Owns: no globals.
#include "game/computer.h"

// Until the computer player is written it leaves its paddle where it is (its play comes later).
unsigned char AIMovePlayer(unsigned char which) {
  (void)which;
  return kAiNone;
}
