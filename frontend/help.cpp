// The help pages, from the main menu and with F1 during a match.
// Depends on: help.h. Owns: no globals.
#include "frontend/help.h"

// Returns at once: the help pages come later.
void Help() {}
