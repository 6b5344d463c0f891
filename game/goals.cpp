// Goals and scores: goals against either player and the two scores with their digit-group
// marks.
// Depends on: goals.h, base/colours.h, game/ (state, endmatch, healthbar), screen/ (screen,
// fonts), sound/sound.h. Owns: no globals.
#include "game/goals.h"

#include <cstdio>
#include <cstring>

#include "base/colours.h"
#include "game/endmatch.h"
#include "game/healthbar.h"
#include "game/state.h"
#include "screen/fonts.h"
#include "screen/screen.h"
#include "sound/sound.h"

namespace {

constexpr int kScoreRow = 3;             // row the scores are drawn at
constexpr int kScoreTextBytes = 11;      // the largest unsigned score, 10 digits, and its NUL
constexpr int kGoalPoints = 10000;       // added to the score of the player who missed
constexpr int kGoalHealth = 10;          // health a goal costs
constexpr unsigned char kMarkColor = kMenuText;  // the digit-group marks
constexpr unsigned char kErase = kBlack;         // scores and fills are erased in black

// A mark like a comma in the gap before every group of three digits from the right.
void Marks(int x, int length, unsigned char col, char* where) {
  for (int j = length - 3; j > 0; j -= 3) {
    const int g = x + kCharPitch * j - 2;
    PutPixel(g, 9, col, where);
    PutPixel(g - 1, 10, col, where);
  }
}

// Both scores: player one's from the left edge, player two's right-aligned.
void Scores(unsigned char col1, unsigned char col2, unsigned char markCol, char* where) {
  char text[kScoreTextBytes];
  std::snprintf(text, sizeof text, "%u", Player[0].score);
  int length = static_cast<int>(std::strlen(text));
  OutSolidText(1, kScoreRow, text, &StdFont, static_cast<char>(col1), where);
  Marks(1, length, markCol, where);
  std::snprintf(text, sizeof text, "%u", Player[1].score);
  length = static_cast<int>(std::strlen(text));
  const int x = 319 - kCharPitch * length;
  OutSolidText(x, kScoreRow, text, &StdFont, static_cast<char>(col2), where);
  Marks(x, length, markCol, where);
}

// One goal against player (0 or 1): false when it ended the match.
bool ScoreGoal(int player, PosStruct& ball, char* where) {
  PlaySound(player == 0 ? 3 : 12);
  Player[player].score += kGoalPoints;
  Player[player].numMissed++;
  FillHealth(player, kErase, where);
  Player[player].health -= kGoalHealth;
  if (Player[player].health < 0) {
    PlayerKilled(static_cast<char>(player + 1));
    return false;
  }
  // Served again from the paddle of the player who missed, towards the other side.
  if (player == 0) {
    ball.x = static_cast<real>(Player[0].x + Player[0].width + 2.0);
    ball.sx = 1.2f;
  } else {
    ball.x = static_cast<real>(Player[1].x - ball.width - 1.0);
    ball.sx = -1.2f;
  }
  ball.y = Player[player].cy;
  FillHealth(player, kHealthColor[player], where);
  DrawPlayerName(player, where);
  return true;
}

}  // namespace

void DoGoal(char* where) {
  for (int k = 0; k < Max.balls; ++k) {
    if (Ball[k].x <= Border.minX + 1) {
      if (!ScoreGoal(0, Ball[k], where)) return;
    } else if (Ball[k].x + Ball[k].width >= Border.maxX - 1) {
      if (!ScoreGoal(1, Ball[k], where)) return;
    }
  }
}

void ShowPlayerScores(char* where) { Scores(kHealthColor[0], kHealthColor[1], kMarkColor, where); }

void ErasePlayerScores(char* where) { Scores(kErase, kErase, kErase, where); }
