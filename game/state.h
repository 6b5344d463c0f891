// The game's state: every record and global that a match is made of. All of it is global,
// with fixed capacities; the counts in Max say how many leading entries are in use.
// Depends on: base/types.h, base/scancodes.h. Owns: Player, Ball, Brick, GoalBrick, Goal,
// Zoom, PowerUp, HappyMen, HappyHouse, BallBlob, BlackHole, JukeBox, BallsInfo, BricksInfo,
// Max, Border, Ctrls, ActualSprite, GameOver, Killable, ComputerOnlyTest,
// Player2ComputerTest, DebugVumo, Level, OldSoundType.
#pragma once

#include <cstdint>

#include "base/scancodes.h"
#include "base/types.h"

constexpr int kPlayers = 2;       // the two paddles
constexpr int kBalls = 120;       // ball slots; at most 5 are ever live
constexpr int kBricks = 341;      // standard brick slots; 180 in use
constexpr int kGoalBricks = 240;  // goal brick slots; 54 in use
constexpr int kGoals = 2;         // goal markers
constexpr int kZooms = 10;        // zoom slots; 4 in use
constexpr int kPowerUps = 50;     // power-up slots
constexpr int kHappyMen = 2;      // the happy men
constexpr int kNameBytes = 30;    // a player's name and its NUL

// One player and that player's paddle.
struct PlayerInfoStruct {
  real x, y, cx, cy;
  real sx;        // pull-back speed, growing while the charge is held
  real sy;        // vertical speed while an up or down key is held
  int width, height;
  int ttl, type;
  int slowDown, speedUp;
  unsigned int score;
  char name[kNameBytes];
  int health;
  int aiLevel;    // 0 easy, 1 okay, 2 hard
  boolean charging;
  boolean ai;     // the computer plays this paddle
  unsigned int numMissed;
  unsigned int goalBricksKilled;
  unsigned int stdBricksHit;
  unsigned int goalBricksHit;
  unsigned int numOfChargedShotsDone;
  unsigned int numOfChargedShotsMissed;
  unsigned int numOfSuperShotsDone;
  unsigned int numHit;
  unsigned int percentageHit;
  unsigned int numOfTimesMrHappyActivated;
  unsigned int numOfTimesMultiBallActivated;
  unsigned int numOfTimesMrHappyReleased;
  unsigned int numOfTimesMultiBallReleased;
};

// A moving object: a ball, a happy man, a power-up.
struct PosStruct {
  real x, y, cx, cy;
  real sx, sy;
  real exSX;      // balls: taken off sx each frame of a charged shot's decay
  int width, height;
  int ttl;        // balls: frames left of a temporary ball when above 0
  int type;       // balls: the player who hit it last
  int count;      // balls: frames left of a charged shot's decay
};

// A standard brick or a goal brick.
struct BrickStruct {
  boolean alive;  // standard: True while it stands; goal: hits still needed (3..0)
  char type;      // standard: its look, 0 to 5
  int x, y, cx, cy;
  int ttd;
  int width, height;
};

// A fixed object between the paddles or beside the playfield.
struct SpecialStruct {
  int x, y, cx, cy;
  int type, typeofs, ex;
  int width, height;
};

// The happy house's states past its idle animation (HappyHouse.ex), and the ball box's
// when the multi-ball is ready (BallBlob.type).
constexpr int kHouseActivated = 99;  // eight hits have activated the house
constexpr int kHouseMenOut = 98;     // the happy men are out
constexpr int kBoxFull = 8;

struct BallsInfoStruct {
  real speedUpRate, slowDownRate;
  real maxSpeedX, maxSpeedY;   // soft limits of a ball's speed
  real spdXInc, spdYInc;       // divisors of a paddle hit's angle rule
  int leftStartX, rightStartX;
};

struct BricksInfoStruct {
  int numAcross, numDown;
  int startX, startY, endX, endY;
  int totalWidth, totalHeight;
};

struct MaxStruct {
  char buttons;
  int balls;       // live balls: Ball[0] to Ball[balls - 1]
  int leftZooms, rightZooms;
  int bricks;      // standard bricks in use
  int ballBlobs;
  int goalBricks;  // goal bricks in use: the first half left, the second right
  int powerUps;
  int player1Back, player2Back;        // furthest pull-back of each paddle
  int player1Forward, player2Forward;  // rest x of each paddle
  int playerHealth;
  real playerSY, playerSX;
};

struct BorderStruct {
  int minX, minY, maxX, maxY;
};

// One player's keys, as scan codes of the key table.
struct CtrlsStruct {
  unsigned char up, down, charge;
};

// The keys start-up gives the players, the key profile's: A, Z, Caps Lock and cursor up,
// down, right.
constexpr CtrlsStruct PlayerCtrls(int p) {
  return {PlayerKeyCode(p, pc::PlayerControl::kUp), PlayerKeyCode(p, pc::PlayerControl::kDown),
          PlayerKeyCode(p, pc::PlayerControl::kPullBack)};
}
constexpr CtrlsStruct kPlayerKeys[kPlayers] = {PlayerCtrls(0), PlayerCtrls(1)};

struct ActualSpriteStruct {
  int brickWidth, brickHeight;
};

extern PlayerInfoStruct Player[kPlayers];
extern PosStruct Ball[kBalls];
extern BrickStruct Brick[kBricks];
extern BrickStruct GoalBrick[kGoalBricks];
extern SpecialStruct Goal[kGoals];
extern SpecialStruct Zoom[kZooms];
extern PosStruct PowerUp[kPowerUps];
extern PosStruct HappyMen[kHappyMen];
extern SpecialStruct HappyHouse;
extern SpecialStruct BallBlob;
extern SpecialStruct BlackHole;
extern SpecialStruct JukeBox;
extern BallsInfoStruct BallsInfo;
extern BricksInfoStruct BricksInfo;
extern MaxStruct Max;
extern BorderStruct Border;
extern CtrlsStruct Ctrls[kPlayers];
extern ActualSpriteStruct ActualSprite;
extern boolean GameOver;            // the players confirmed cancelling the match
extern boolean Killable;            // debug flag set by F10; nothing reads it
extern boolean ComputerOnlyTest;    // debug: both paddles played by the computer
extern boolean Player2ComputerTest; // debug flag; nothing reads it
extern char DebugVumo;              // debug mode: 1 from start-up on
extern int Level;                   // the brick layout: 1, the only one
extern char OldSoundType;           // the sound output the sound key restores; 0 none
