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
  // Code n is the glyph n - 1 steps on from the first; codes past the last glyph draw the
  // last one.
  SpriteList g = head;
  font->glyph[0] = head;
  for (int c = 1; c < 256; ++c) {
    font->glyph[c] = g;
    if (g->next) g = g->next;
  }
  return True;
}

namespace {

// The glyph of code c, stepping along the list when the font was not loaded here (its
// table left empty).
SpriteList GlyphOf(SolidFont* spr, unsigned char c) {
  if (spr->glyph[1] == spr->head) return spr->glyph[c];
  SpriteList g = spr->head;
  for (int steps = 0; steps < c - 1 && g->next; ++steps) g = g->next;
  return g;
}

}  // namespace

void OutSolidText(int x, int y, const char* text, SolidFont* spr, char col, char* where) {
  static int pen, index;
  static unsigned char saved;
  if (!spr->head) return;
  saved = EraseColor;
  EraseColor = static_cast<unsigned char>(col);
  pen = x;
  for (index = 0; text[index]; ++index) {
    unsigned char c = static_cast<unsigned char>(text[index]);
    spr->current = GlyphOf(spr, c);
    PaintMask(pen, y, spr->current, where);
    pen += static_cast<int>(spr->current->width) + 1;
  }
  MoveSpriteListTo(&spr->current, &spr->head);
  EraseColor = saved;
}
