// The sprite catalogue check of start-up: the game finds its pictures by exact name and
// steps forward from named entries, and match setup divides by and places with some of
// their sizes. A sprite file that breaks this would draw the wrong pictures, divide by
// zero or search for ever for a free place, so start-up refuses it.
// Depends on: base/types.h, screen/sprites.h (SpriteList). Owns: no globals.
#pragma once

#include "base/types.h"
#include "screen/sprites.h"

constexpr int kCatalogueMessageBytes = 160;  // the longest message CheckCatalogue writes, and its NUL

boolean CheckCatalogue(SpriteList head, char* message);
//   True when the list starting at head holds what the game relies on; otherwise False
//   with one line naming what is wrong in message (kCatalogueMessageBytes bytes)
