// Solid fonts: a font file is a sprite file whose record n is the glyph of character code
// n; a glyph is a mask painted in one colour. Text is drawn with a pen that advances by the
// glyph's width plus one.
// Depends on: screen/sprites.h. Owns: StdFont, TinyFont.
#pragma once

#include "screen/sprites.h"

struct SolidFontStruct {
  SpriteList current;  // cursor into the glyphs
  SpriteList head;     // the glyph of code 1
  char height;         // not used
  char width;          // the first glyph's width: every character's width for layout
  char col;            // not used
  SpriteList glyph[256];  // the glyph each code draws, found once at load (code 0 ends text)
};
typedef SolidFontStruct SolidFont;

extern SolidFont StdFont;   // "std.fnt", 5 x 7
extern SolidFont TinyFont;  // "tiny.fnt", 3 x 5

boolean LoadSolidFont(const char* filename, SolidFont* font);
//   loads a font file; True loaded (a file without records is not a font: False), its
//   glyph table filled
void OutSolidText(int x, int y, const char* text, SolidFont* spr, char col, char* where);
//   draws text from pen (x, y) in colour col; codes past the last glyph draw the last glyph
