// Brick hits: every live ball against the goal bricks, then against the ordinary bricks.
// A goal brick takes three hits, scores 15, 40 and 100 for a ball of the other side, and
// always sends the ball back out in front of its column, counting a missed ball; an ordinary
// brick goes with one hit worth 10, and a ball hits at most one of them per call.
// Depends on: brick_hits.h, base/ (colours, layout), game/state.h, screen/ (blit, screen,
// sprites), sound/sound.h. Owns: no globals.
#include "game/brick_hits.h"

#include <cstdlib>

#include "base/colours.h"
#include "base/layout.h"
#include "game/state.h"
#include "screen/blit.h"
#include "screen/screen.h"
#include "screen/sprites.h"
#include "sound/sound.h"

namespace {

constexpr char kBrickSound = 0;          // an ordinary brick
constexpr char kGoalBrickSound = 1;      // a goal brick
constexpr char kBackground = kPlayfieldColor;  // painted over a removed brick
constexpr double kMiddle = kMiddleX;             // which half of the field a ball is on
constexpr unsigned int kBrickPoints = 10;
constexpr int kWearStates = 4;           // a goal brick's hits left: 0 (gone) to 3 (new)
// Points for a goal-brick hit, by the hits the brick had left before it: 1, 2, 3.
constexpr unsigned int kGoalBrickPoints[kWearStates] = {0, 100, 40, 15};

enum class Face { kSide, kTopOrBottom, kInside };

bool Touches(const PosStruct& b, const BrickStruct& br) {
  return static_cast<double>(b.x) + b.width >= br.x && b.x <= br.x + br.width &&
         static_cast<double>(b.y) + b.height >= br.y && b.y <= br.y + br.height;
}

// Whole pixels from a ball's edge to the facing edge of the brick, toward zero.
int Gap(double a, double b) { return std::abs(static_cast<int>(a - b)); }

// Which face a touching ball met: one it has entered by less than 2 pixels, sides first.
Face FaceHit(const PosStruct& b, const BrickStruct& br) {
  if (Gap(br.x, static_cast<double>(b.x) + b.width) <= 1 || Gap(b.x, br.x + br.width) <= 1)
    return Face::kSide;
  if (Gap(br.y, static_cast<double>(b.y) + b.height) <= 1 || Gap(b.y, br.y + br.height) <= 1)
    return Face::kTopOrBottom;
  return Face::kInside;
}

// The player on whose half the ball is.
PlayerInfoStruct& HalfOf(const PosStruct& b) { return b.x < kMiddle ? Player[0] : Player[1]; }

void HitGoalBrick(PosStruct& b, int g) {
  BrickStruct& br = GoalBrick[g];
  const BrickStruct& leftColumn = GoalBrick[1];
  const BrickStruct& rightColumn = GoalBrick[Max.goalBricks - 1];
  const bool rightSide = g >= Max.goalBricks / 2;
  PlaySound(kGoalBrickSound);
  const unsigned int points = br.alive < kWearStates ? kGoalBrickPoints[br.alive] : 0;
  // Only a ball hitting the opponent's column scores.
  if (b.type == 0 && rightSide) {
    Player[0].score += points;
  } else if (b.type == 1 && !rightSide) {
    Player[1].score += points;
  }
  switch (FaceHit(b, br)) {
    case Face::kSide: b.sx = -b.sx; break;
    case Face::kTopOrBottom:
      b.sy = -b.sy;
      b.y = static_cast<real>(static_cast<double>(b.y) + b.sy);
      break;
    case Face::kInside:
      b.sx = -b.sx;
      b.sy = -b.sy;
      break;
  }
  br.alive = static_cast<boolean>(br.alive - 1);
  if (br.alive == 0) {
    EraseSprite(br.x, br.y, Sprite, kBackground, Vaddr2);
    HalfOf(b).goalBricksKilled++;
  } else {
    HalfOf(b).goalBricksHit++;
  }
  // Out in front of the column of the ball's half, clear of every brick of that column.
  if (b.x < kMiddle) {
    b.x = static_cast<real>(leftColumn.x + leftColumn.width + 1);
  } else if (b.x > kMiddle) {
    b.x = static_cast<real>(rightColumn.x - b.width - 1);
  }
  // The miss goes by where the ball now heads: right, past the left player; left, the right.
  if (b.sx > 0 && b.x >= leftColumn.x + leftColumn.width) {
    Player[0].numMissed++;
  } else if (b.sx < 0 && static_cast<double>(b.x) + b.width <= rightColumn.x) {
    Player[1].numMissed++;
  }
}

void HitBrick(PosStruct& b, BrickStruct& br) {
  PlayerInfoStruct& owner = Player[b.type];
  PlaySound(kBrickSound);
  owner.stdBricksHit++;
  EraseSprite(br.x, br.y, Sprite, kBackground, Vaddr2);
  br.alive = False;
  owner.score += kBrickPoints;
  switch (FaceHit(b, br)) {
    case Face::kSide:
      if (br.cx > b.cx) {
        b.x = static_cast<real>(br.x - b.width - 1);
      } else if (br.cx < b.cx) {
        b.x = static_cast<real>(br.x + br.width + 1);
      }
      b.sx = -b.sx;
      break;
    case Face::kTopOrBottom:
      if (br.cy > b.cy) {
        b.y = static_cast<real>(br.y - b.height - 1);
      } else if (br.cy < b.cy) {
        b.y = static_cast<real>(br.y + br.height + 1);
      }
      b.sy = -b.sy;
      break;
    case Face::kInside:
      b.sx = -b.sx;
      b.sy = -b.sy;
      b.x = static_cast<real>(static_cast<double>(b.x) + b.sx);
      b.y = static_cast<real>(static_cast<double>(b.y) + b.sy);
      break;
  }
}

}  // namespace

void CheckIfHitBrick() {
  MoveSpriteListToInfo(&Sprite, &SpriteHead, "GOAL BRICK");
  for (int n = 0; n < Max.balls; ++n) {
    for (int g = 0; g < Max.goalBricks; ++g) {
      if (GoalBrick[g].alive != 0 && Touches(Ball[n], GoalBrick[g])) HitGoalBrick(Ball[n], g);
    }
  }
  MoveSpriteListToInfo(&Sprite, &SpriteHead, "BRICK 1");
  for (int n = 0; n < Max.balls; ++n) {
    // One ordinary brick at most per ball per call: the first standing one it touches.
    for (int i = 0; i < Max.bricks; ++i) {
      if (Brick[i].alive == True && Touches(Ball[n], Brick[i])) {
        HitBrick(Ball[n], Brick[i]);
        break;
      }
    }
  }
}
