// Match setup: Max, the paddles, the two match balls, the goal markers, the brick field,
// the goal brick columns and the specials, in the order ResetOrvo calls them.
// Depends on: setup.h, base/layout.h, game/state.h, screen/sprites.h, platform/dos.h (rand).
// Owns: no globals; moves the sprite cursor Sprite.
#include "game/setup.h"

#include <cstring>

#include "base/layout.h"
#include "game/state.h"
#include "platform/dos.h"
#include "screen/sprites.h"

namespace {

constexpr int kRestX = 52;            // player 1's rest x; player 2's mirrors it
constexpr int kPullBack = 7;          // how far a paddle can be pulled back from rest
constexpr int kGoalBrickX = 40;       // left goal brick column; the right one mirrors it
constexpr int kGoalBrickTop = 3;      // rows below the playfield's top edge
constexpr int kZoomColumns = 9;       // zooms spread over 9 x numAcross - 9 columns

// Puts the cursor on the named entry; its size in w and h (0 x 0 if the file lacks it,
// which the catalogue check at start-up rules out).
void SizeOf(const char* name, int* w, int* h) {
  if (MoveSpriteListToInfo(&Sprite, &SpriteHead, name) != 0 || !Sprite) {
    *w = *h = 0;
    return;
  }
  *w = static_cast<int>(Sprite->width);
  *h = static_cast<int>(Sprite->height);
}

bool Near(int cx, int cy, int px, int py) {
  int dx = cx - px, dy = cy - py;
  return dx >= -kNearBy && dx <= kNearBy && dy >= -kNearBy && dy <= kNearBy;
}

// A random place inside the brick field for an object of w x h, with its centre.
void PlaceInField(SpecialStruct* s, int w, int h) {
  s->x = (rand() % (BricksInfo.totalWidth - w)) + BricksInfo.startX;
  s->y = (rand() % (BricksInfo.totalHeight - h)) + BricksInfo.startY;
  s->cx = s->x + w / 2;
  s->cy = s->y + h / 2;
  s->width = w;
  s->height = h;
}

bool NearMiddle(const SpecialStruct& s) { return Near(s.cx, s.cy, kMiddleX, kMiddleY); }
bool NearTo(const SpecialStruct& s, const SpecialStruct& other) { return Near(s.cx, s.cy, other.cx, other.cy); }

void ClearStatistics(PlayerInfoStruct* p) {
  p->numMissed = 0;
  p->goalBricksKilled = 0;
  p->stdBricksHit = 0;
  p->goalBricksHit = 0;
  p->numOfChargedShotsDone = 0;
  p->numOfChargedShotsMissed = 0;
  p->numOfSuperShotsDone = 0;
  p->numHit = 0;
  p->percentageHit = 0;
  p->numOfTimesMrHappyActivated = 0;
  p->numOfTimesMultiBallActivated = 0;
  p->numOfTimesMrHappyReleased = 0;
  p->numOfTimesMultiBallReleased = 0;
}

}  // namespace

void SetupMaxs() {
  Max.buttons = 3;
  Max.balls = 2;
  Max.leftZooms = 2;
  Max.rightZooms = 2;
  Max.ballBlobs = 1;
  Max.goalBricks = 54;
  Max.powerUps = 50;
  Max.playerSY = 2.0f;
  Max.playerSX = 0.18f;
  int w, h;
  SizeOf("BLUE PADDLE", &w, &h);
  Max.player1Forward = kRestX;
  Max.player2Forward = 319 - kRestX - w;
  Max.player1Back = Max.player1Forward - kPullBack;
  Max.player2Back = Max.player2Forward + kPullBack;
  Max.playerHealth = 150;
}

void SetupPlayerPaddles() {
  int w, h;
  SizeOf("BLUE PADDLE", &w, &h);
  Player[0].x = static_cast<real>(Max.player1Forward);
  Player[1].x = static_cast<real>(Max.player2Forward);
  for (PlayerInfoStruct& p : Player) {
    p.y = 100.0f;
    p.sx = Max.playerSX;
    p.sy = Max.playerSY;
    p.width = w;
    p.height = h;
    p.cx = p.x + w / 2;
    p.cy = p.y + h / 2;
    p.slowDown = 0;
    p.speedUp = 0;
    p.score = 0;
    p.health = Max.playerHealth;
    ClearStatistics(&p);
  }
  std::strcpy(Player[0].name, "PLAYER 1");
  std::strcpy(Player[1].name, "PLAYER 2");
}

void SetupInitialBalls() {
  int w, h;
  SizeOf("THE BALL", &w, &h);
  BallsInfo.speedUpRate = 20.0f;
  BallsInfo.slowDownRate = 20.0f;
  BallsInfo.spdXInc = 8.0f;
  BallsInfo.spdYInc = 10.0f;
  BallsInfo.maxSpeedX = 1.25f;
  BallsInfo.maxSpeedY = 1.0f;
  // Ball 0 adds the ball's own width, not the paddle's, to the paddle's rest x.
  Ball[0].x = static_cast<real>(Max.player1Forward + w + 2);
  Ball[0].y = Player[0].cy;
  Ball[0].type = 0;
  Ball[1].x = static_cast<real>(Max.player2Forward - w - 2);
  Ball[1].y = Player[1].cy;
  Ball[1].type = 1;
  for (int i = 0; i < Max.balls && i < kBalls; ++i) {
    Ball[i].cx = Ball[i].x + w / 2;
    Ball[i].cy = Ball[i].y + h / 2;
    Ball[i].width = w;
    Ball[i].height = h;
    Ball[i].ttl = -1;
    Ball[i].exSX = 0.0f;
    Ball[i].count = 0;
  }
  Ball[0].sx = 1.2f;
  Ball[0].sy = 0.2f;
  Ball[1].sx = -1.2f;
  Ball[1].sy = 0.2f;
}

void SetupGoal() {
  int w, h;
  SizeOf("GOOF BALL", &w, &h);
  for (SpecialStruct& g : Goal) {
    g.width = w;
    g.height = h;
    g.typeofs = 0;
  }
  Goal[0].x = 2;
  Goal[0].y = 192;
  Goal[1].x = 318 - w;
  Goal[1].y = 12;
  for (int i = 0; i < kGoals; ++i) {
    Goal[i].cx = Goal[i].x + 2;
    Goal[i].cy = Goal[i].y + 3;
    Goal[i].type = i;
  }
}

void SetupStdBricks(int modifier) {
  int w, h;
  SizeOf("BRICK 1", &w, &h);
  BricksInfo.startX = modifier + kBrickFieldX;
  BricksInfo.numAcross = kBricksAcross;
  BricksInfo.numDown = kBricksDown;
  BricksInfo.startY = Border.minY + 1;
  Max.bricks = BricksInfo.numAcross * BricksInfo.numDown;
  int i = 0;
  for (int c = 0; c < BricksInfo.numAcross; ++c) {
    for (int r = 0; r < BricksInfo.numDown; ++r, ++i) {
      BrickStruct& b = Brick[i];
      b.alive = True;
      b.ttd = 0;
      b.x = BricksInfo.startX + c * w;
      b.y = BricksInfo.startY + r * h;
      b.cx = b.x + w / 2;
      b.cy = b.y + h / 2;
      b.width = w;
      b.height = h;
      b.type = static_cast<char>(rand() % kBrickLooks);
    }
  }
  BricksInfo.endX = BricksInfo.startX + BricksInfo.numAcross * Brick[0].width;
  BricksInfo.endY = BricksInfo.startY + BricksInfo.numDown * Brick[0].height;
  BricksInfo.totalWidth = BricksInfo.numAcross * Brick[0].width;
  BricksInfo.totalHeight = BricksInfo.numDown * Brick[0].height;
}

void SetupGoalBrick() {
  int w, h;
  SizeOf("GOAL BRICK", &w, &h);
  for (int i = 0; i < Max.goalBricks && i < kGoalBricks; ++i) {
    GoalBrick[i].width = w;
    GoalBrick[i].height = h;
  }
  const int half = Max.goalBricks / 2;
  for (int i = 0; i < half; ++i) {
    const int y = Border.minY + kGoalBrickTop + i * (h + 1);
    GoalBrick[i].x = kGoalBrickX;
    GoalBrick[i].y = y;
    GoalBrick[i].alive = static_cast<boolean>(3);  // hits left, not a truth value
    GoalBrick[half + i].x = 319 - kGoalBrickX - w;
    GoalBrick[half + i].y = y;
    GoalBrick[half + i].alive = static_cast<boolean>(3);
  }
}

void SetupSpecials() {
  int w, h;

  // Zooms: placed, never drawn or met in play.
  SizeOf("ZOOM LEFT 1", &w, &h);
  const int zooms = Max.leftZooms + Max.rightZooms;
  for (int i = 0; i < zooms && i < kZooms; ++i) {
    SpecialStruct& z = Zoom[i];
    z.x = (rand() % (kZoomColumns * BricksInfo.numAcross - kZoomColumns)) + BricksInfo.startX;
    z.y = (rand() % (kZoomRows - h)) + BricksInfo.startY;
    z.cx = z.x + w / 2;
    z.cy = z.y + h / 2;
    z.width = w;
    z.height = h;
    z.typeofs = rand() % 3;
    z.type = i < Max.leftZooms ? 0 : 1;
  }

  // The ball box and the happy house hide under the bricks, away from the black hole in
  // the middle and from each other; the catalogue check at start-up makes sure a clear
  // place exists, so these searches end.
  SizeOf("BALL BLOB", &w, &h);
  do {
    PlaceInField(&BallBlob, w, h);
    BallBlob.type = 0;
  } while (NearMiddle(BallBlob));

  SizeOf("HAPPY HOUSE", &w, &h);
  do {
    PlaceInField(&HappyHouse, w, h);
    HappyHouse.type = 8;
    HappyHouse.typeofs = 8;
    HappyHouse.ex = 0;
  } while (NearMiddle(HappyHouse) || NearTo(HappyHouse, BallBlob));

  SizeOf("MR. HAPPY", &w, &h);
  for (PosStruct& man : HappyMen) {
    man.width = w;
    man.height = h;
  }

  SizeOf("JUKE BOX", &w, &h);
  do {
    PlaceInField(&JukeBox, w, h);
    JukeBox.type = 0;
    JukeBox.typeofs = 8;
    JukeBox.ex = 0;
  } while (NearMiddle(JukeBox) || NearTo(JukeBox, BallBlob) || NearTo(JukeBox, HappyHouse));

  SizeOf("POWER UP", &w, &h);
  for (PosStruct& p : PowerUp) {
    p.width = w;
    p.height = h;
    p.ttl = 0;
  }

  SizeOf("THE BLACK HOLE", &w, &h);
  BlackHole.x = BricksInfo.startX + (BricksInfo.endX - BricksInfo.startX) / 2 - 4;
  BlackHole.y = BricksInfo.startY + (BricksInfo.endY - BricksInfo.startY) / 2 - 4;
  BlackHole.width = w;
  BlackHole.height = h;
  BlackHole.cx = BlackHole.x + w / 2;
  BlackHole.cy = BlackHole.y + h / 2;
  BlackHole.ex = -5;
  BlackHole.type = 0;

  // The gap around the hole: bricks that overlap it or touch one of its edges go.
  for (int i = 0; i < Max.bricks && i < kBricks; ++i) {
    BrickStruct& b = Brick[i];
    if (b.x + b.width >= BlackHole.x && BlackHole.x + BlackHole.width >= b.x &&
        b.y + b.height >= BlackHole.y && BlackHole.y + BlackHole.height >= b.y)
      b.alive = False;
  }
}
