// The start of every match: its reset and its first picture.
// Depends on: match.h, game/ (state, setup, healthbar), base/colours.h, screen/ (screen,
// sprites, blit). Owns: no globals.
#include "game/match.h"

#include <cstring>

#include "base/colours.h"
#include "game/healthbar.h"
#include "game/setup.h"
#include "game/state.h"
#include "screen/blit.h"
#include "screen/screen.h"
#include "screen/sprites.h"

void ResetOrvo() {
  Border.minX = 0;
  Border.minY = 22;
  Border.maxX = 319;
  Border.maxY = 188;
  SetupMaxs();
  SetupPlayerPaddles();
  SetupInitialBalls();
  SetupGoal();
  SetupStdBricks(0);
  SetupGoalBrick();
  SetupSpecials();
  GameOver = False;
  LoadPal("vumo.pal");
}

void DrawGameScreen() {
  std::memset(Vaddr2, kPlayfieldColor, kFrameBytes);
  LoadPal("vumo.pal");
  MoveSpriteListToInfo(&Sprite, &SpriteHead, "THE BLACK HOLE");
  DrawSprite(BlackHole.x, BlackHole.y, Sprite, Vaddr2);
  DrawHealthBar();
}
