// The lines at the foot of the menus.
// Depends on: footnote.h, base/colours.h, screen/fonts.h, platform/dos.h.
// Owns: the lines waiting and the one on show (file-local).
#include "frontend/footnote.h"

#include <cstring>

#include "base/colours.h"
#include "platform/dos.h"
#include "screen/fonts.h"

namespace {

constexpr int kFootNoteX = 4;
constexpr int kNoteBytes = 512;  // the longest line taken from the front end

char lines[kFootNoteLines][kFootNoteChars + 1];
int count = 0;        // lines waiting, the one on show first
int shown = -1;       // the line on show, -1 for none
uint32_t shownAt = 0;  // the BIOS clock when it came

void Draw(int col) {
  if (shown >= 0) OutSolidText(kFootNoteX, kFootNoteY, lines[shown], &TinyFont, static_cast<char>(col), SegA000);
}

// One character as the font shows it: capitals, and '?' for what it has no glyph of.
char Shown(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return c >= ' ' && c <= '~' ? c : '?';
}

// The note cut into lines at its blanks; a word longer than a line is cut where it must be.
void Add(const char* note) {
  int at = 0;
  const int length = static_cast<int>(std::strlen(note));
  while (at < length && count < kFootNoteLines) {
    while (at < length && note[at] == ' ') ++at;
    if (at == length) break;
    int n = length - at;
    if (n > kFootNoteChars) {
      n = kFootNoteChars;
      while (n > 0 && note[at + n] != ' ') --n;
      if (n == 0) n = kFootNoteChars;
    }
    for (int i = 0; i < n; ++i) lines[count][i] = Shown(note[at + i]);
    lines[count][n] = '\0';
    ++count;
    at += n;
  }
}

void Show(int which) {
  Draw(0);
  shown = which < count ? which : -1;
  if (shown >= 0) shownAt = biostime();
  Draw(kMenuWarning);
}

}  // namespace

void TakeFootNotes() {
  char note[kNoteBytes];
  const bool idle = shown < 0;
  if (idle) count = 0;
  while (hostnote(note, sizeof note) > 0) Add(note);
  if (idle && count > 0) Show(0);
  // The menus open again after a match: the line on show gets its whole time there.
  if (!idle) shownAt = biostime();
}

void DrawFootNote() { Draw(kMenuWarning); }

void FootNoteTick() {
  if (shown < 0) return;
  if (biostime() - shownAt < kFootNoteTicks) return;
  Show(shown + 1);
}
