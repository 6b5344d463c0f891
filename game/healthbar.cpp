// The health bars: frames, fills and names.
// Depends on: healthbar.h, game/state.h, screen/ (screen, fonts). Owns: no globals.
#include "game/healthbar.h"

#include <cstring>

#include "game/state.h"
#include "screen/fonts.h"
#include "screen/screen.h"

// The extent follows the health as it stands, so a goal erases the bar in black before lowering
// the health; lowered first, the lost columns would keep their colour.
void FillHealth(int player, unsigned char col, char* where) {
  const int health = Player[player].health;
  // Player two's bar is anchored at the right and shrinks from its left end: health 140 fills
  // columns 179 to 318.
  const int first = player == 0 ? 1 : 319 - health;
  const int last = player == 0 ? health - 1 : Border.maxX - 1;
  for (int y = Border.maxY + 2; y <= Border.maxY + 10; ++y)
    for (int x = first; x <= last; ++x) PutPixel(x, y, col, where);
}

void DrawPlayerName(int player, char* where) {
  // Right-aligned by whole character cells: five letters take 30 columns and start at 274.
  const int x = player == 0 ? 15 : 304 - kCharPitch * static_cast<int>(std::strlen(Player[player].name));
  OutSolidText(x, Border.maxY + 3, Player[player].name, &StdFont, static_cast<char>(kNameColor[player]), where);
}

void DrawHealthBar() {
  const int top = Border.maxY + 1, bottom = top + 10;
  const int p1Right = Max.playerHealth;             // 150
  // One column left of a full fill, which starts at 319 - 150 = 169.
  const int p2Left = 319 - Max.playerHealth - 1;    // 168
  Line(0, top, 0, bottom, static_cast<char>(kFrameColor[0]), Vaddr2);
  Line(p1Right, top, p1Right, bottom, static_cast<char>(kFrameColor[0]), Vaddr2);
  Line(0, top, p1Right, top, static_cast<char>(kFrameColor[0]), Vaddr2);
  Line(0, bottom, p1Right, bottom, static_cast<char>(kFrameColor[0]), Vaddr2);
  FillHealth(0, kHealthColor[0], Vaddr2);
  // Drawn after the fill, which would paint over the name.
  DrawPlayerName(0, Vaddr2);
  Line(319, top, 319, bottom, static_cast<char>(kFrameColor[1]), Vaddr2);
  Line(p2Left, top, p2Left, bottom, static_cast<char>(kFrameColor[1]), Vaddr2);
  Line(319, top, p2Left + 1, top, static_cast<char>(kFrameColor[1]), Vaddr2);
  Line(319, bottom, p2Left + 1, bottom, static_cast<char>(kFrameColor[1]), Vaddr2);
  FillHealth(1, kHealthColor[1], Vaddr2);
  DrawPlayerName(1, Vaddr2);
}
