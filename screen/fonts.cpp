// Solid fonts and text.
// Depends on: fonts.h, blit.h (the glyph blit, EraseColor). Owns: StdFont, TinyFont.
#include "screen/fonts.h"

#include "screen/blit.h"

SolidFont StdFont;
SolidFont TinyFont;

boolean LoadSolidFont(const char* filename, SolidFont* font) {
  SpriteList current = nullptr, head = nullptr;
  // A file of no records loads as an empty list; there is no glyph to draw with. A file
  // that fails part way leaves the glyphs read so far, which no font holds.
  if (!LoadSprite(filename, &current, &head) || !head) {
    FreeSpriteList(head);
    return False;
  }
  font->head = head;
  MoveSpriteListTo(&font->current, &font->head);
  font->width = static_cast<char>(font->head->width & 0xFF);
  return True;
}

void OutSolidText(int x, int y, const char* text, SolidFont* spr, char col, char* where) {
  static int pen, index, steps;
  static unsigned char saved;
  if (!spr->head) return;
  saved = EraseColor;
  EraseColor = static_cast<unsigned char>(col);
  pen = x;
  for (index = 0; text[index]; ++index) {
    unsigned char c = static_cast<unsigned char>(text[index]);
    MoveSpriteListTo(&spr->current, &spr->head);
    for (steps = 0; steps < c - 1; ++steps) {
      if (!MoveSpriteListForward(&spr->current)) break;  // past the last glyph: the last one
    }
    PaintMask(pen, y, spr->current, where);
    pen += static_cast<int>(spr->current->width) + 1;
  }
  MoveSpriteListTo(&spr->current, &spr->head);
  EraseColor = saved;
}
