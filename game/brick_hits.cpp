// Brick hits: every live ball against the goal bricks, then against the ordinary bricks.
// A goal brick takes three hits, scores 15, 40 and 100 for a ball of the other side, and
// always sends the ball back out in front of its column, counting a missed ball; an ordinary
// brick goes with one hit worth 10, and a ball hits at most one of them per call.
// A ball is tested only against the bricks near it: each kind of brick is kept sorted by its
// left edge, and the sorted copy is made again whenever a brick has moved or the count changed.
// Depends on: brick_hits.h, base/ (colours, layout), game/ (state, bounce), screen/ (blit,
// screen, sprites), sound/sound.h. Owns: the two sorted copies, StdBricksByX and GoalBricksByX.
#include "game/brick_hits.h"

#include <algorithm>
#include <cmath>

#include "base/colours.h"
#include "base/layout.h"
#include "game/bounce.h"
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

// Which face a touching ball met: one it has entered by less than 2 pixels, sides first.
Face FaceHit(const PosStruct& b, const BrickStruct& br) {
  if (RoundFace(b.x, b.width, br.x, br.width)) return Face::kSide;
  if (RoundFace(b.y, b.height, br.y, br.height)) return Face::kTopOrBottom;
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
  BounceOff(b, br.x, br.y, br.width, br.height, br.cx, br.cy, RoundFace);
}

// Bricks sorted by their left edge, as they stood when sorted.
struct BricksByX {
  int count = -1;                  // bricks sorted; -1: never, or more than their array holds
  bool usable = false;             // false: every brick is tried, as for coordinates out of range
  int widest = 0;                  // the widest brick
  int x[kBricks], width[kBricks];  // each brick's left edge and width when sorted
  int left[kBricks];               // the left edges in order
  short brick[kBricks];            // and whose they are
};

BricksByX StdBricksByX, GoalBricksByX;

constexpr int kFarOut = 1 << 22;  // coordinates beyond this take the plain search

// Sorts the bricks again when one has moved or their count changed.
void Keep(BricksByX& s, const BrickStruct* bricks, int count, int capacity) {
  if (count < 0 || count > capacity) {
    s.count = -1;
    s.usable = false;
    return;
  }
  if (count == s.count) {
    bool same = true;
    for (int i = 0; i < count; ++i) same &= bricks[i].x == s.x[i] && bricks[i].width == s.width[i];
    if (same) return;
  }
  s.count = count;
  s.usable = true;
  s.widest = 0;
  for (int i = 0; i < count; ++i) {
    const BrickStruct& br = bricks[i];
    s.x[i] = br.x;
    s.width[i] = br.width;
    s.brick[i] = static_cast<short>(i);
    if (br.x < -kFarOut || br.x > kFarOut || br.width < 0 || br.width > kFarOut) s.usable = false;
    s.widest = std::max(s.widest, br.width);
  }
  std::stable_sort(s.brick, s.brick + count, [&](short a, short b) { return s.x[a] < s.x[b]; });
  for (int i = 0; i < count; ++i) s.left[i] = s.x[s.brick[i]];
}

// The first brick, from first on, that is standing and touched by the ball, or -1. Only the
// bricks whose left edge lies within the widest brick's width of the ball are tried.
template <typename Standing>
int FirstTouched(const BricksByX& s, const BrickStruct* bricks, int count, int first, const PosStruct& b,
                 Standing standing) {
  const double from = b.x;
  if (!s.usable || !(std::fabs(from) < kFarOut) || b.width < -kFarOut || b.width > kFarOut) {
    for (int i = first; i < count; ++i)
      if (standing(bricks[i]) && Touches(b, bricks[i])) return i;
    return -1;
  }
  // A touched brick has br.x <= from + width and br.x + br.width >= from; a pixel to spare.
  const int lo = static_cast<int>(std::floor(from)) - s.widest - 1;
  const int hi = static_cast<int>(std::ceil(from + b.width)) + 1;
  const int* begin = std::lower_bound(s.left, s.left + count, lo);
  const int* end = std::upper_bound(begin, s.left + count, hi);
  int hit = -1;
  for (const int* p = begin; p != end; ++p) {
    const int i = s.brick[p - s.left];
    if (i >= first && (hit < 0 || i < hit) && standing(bricks[i]) && Touches(b, bricks[i])) hit = i;
  }
  return hit;
}

}  // namespace

void CheckIfHitBrick() {
  Keep(GoalBricksByX, GoalBrick, Max.goalBricks, kGoalBricks);
  Keep(StdBricksByX, Brick, Max.bricks, kBricks);
  auto wearing = [](const BrickStruct& br) { return br.alive != 0; };
  auto standing = [](const BrickStruct& br) { return br.alive == True; };
  MoveSpriteListToInfo(&Sprite, &SpriteHead, "GOAL BRICK");
  for (int n = 0; n < Max.balls; ++n) {
    // Every goal brick in turn, each against the ball where the hits before it left it.
    for (int g = 0; (g = FirstTouched(GoalBricksByX, GoalBrick, Max.goalBricks, g, Ball[n], wearing)) >= 0; ++g)
      HitGoalBrick(Ball[n], g);
  }
  MoveSpriteListToInfo(&Sprite, &SpriteHead, "BRICK 1");
  for (int n = 0; n < Max.balls; ++n) {
    // One ordinary brick at most per ball per call: the first standing one it touches.
    int i = FirstTouched(StdBricksByX, Brick, Max.bricks, 0, Ball[n], standing);
    if (i >= 0) HitBrick(Ball[n], Brick[i]);
  }
}
