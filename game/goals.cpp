// Goals, health and scores: goals against either player, the health bars (frame, fill and
// name) and the two scores with their digit-group marks.
// Depends on: goals.h, base/colours.h, game/ (state, endmatch), screen/ (screen, fonts),
// sound/sound.h. Owns: no globals.
#include "game/goals.h"

#include <cstdio>
#include <cstring>

#include "base/colours.h"
#include "game/endmatch.h"
#include "game/state.h"
#include "screen/fonts.h"
#include "screen/screen.h"
#include "sound/sound.h"

namespace {

constexpr int kCharPitch = 6;            // columns of one StdFont character: glyph and gap
constexpr int kScoreRow = 3;             // row the scores are drawn at
constexpr int kScoreTextBytes = 11;      // the largest unsigned score, 10 digits, and its NUL
constexpr int kGoalPoints = 10000;       // added to the score of the player who missed
constexpr int kGoalHealth = 10;          // health a goal costs
constexpr unsigned char kMarkColor = kMenuText;  // the digit-group marks
constexpr unsigned char kErase = kBlack;         // scores and fills are erased in black

// Colours of each player's bar and score: health and score, name, frame (the first three
// of the player's four entries).
constexpr unsigned char kHealthColor[kPlayers] = {kPlayerColor[0], kPlayerColor[1]};
constexpr unsigned char kNameColor[kPlayers] = {kPlayerColor[0] + 1, kPlayerColor[1] + 1};
constexpr unsigned char kFrameColor[kPlayers] = {kPlayerColor[0] + 2, kPlayerColor[1] + 2};

// A player's fill: columns 1 to health - 1 for player one, 319 - health to 318 for player
// two, on rows 190 to 198; nothing at a health of 0 or less.
void Fill(int player, unsigned char col, char* where) {
  const int health = Player[player].health;
  const int first = player == 0 ? 1 : 319 - health;
  const int last = player == 0 ? health - 1 : Border.maxX - 1;
  for (int y = Border.maxY + 2; y <= Border.maxY + 10; ++y)
    for (int x = first; x <= last; ++x) PutPixel(x, y, col, where);
}

void Name(int player, char* where) {
  const int x = player == 0 ? 15 : 304 - kCharPitch * static_cast<int>(std::strlen(Player[player].name));
  OutSolidText(x, Border.maxY + 3, Player[player].name, &StdFont, static_cast<char>(kNameColor[player]), where);
}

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
  Fill(player, kErase, where);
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
  Fill(player, kHealthColor[player], where);
  Name(player, where);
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

void DrawHealthBar() {
  const int top = Border.maxY + 1, bottom = top + 10;
  const int p1Right = Max.playerHealth;             // 150
  const int p2Left = 319 - Max.playerHealth - 1;    // 168
  Line(0, top, 0, bottom, static_cast<char>(kFrameColor[0]), Vaddr2);
  Line(p1Right, top, p1Right, bottom, static_cast<char>(kFrameColor[0]), Vaddr2);
  Line(0, top, p1Right, top, static_cast<char>(kFrameColor[0]), Vaddr2);
  Line(0, bottom, p1Right, bottom, static_cast<char>(kFrameColor[0]), Vaddr2);
  Fill(0, kHealthColor[0], Vaddr2);
  Name(0, Vaddr2);
  Line(319, top, 319, bottom, static_cast<char>(kFrameColor[1]), Vaddr2);
  Line(p2Left, top, p2Left, bottom, static_cast<char>(kFrameColor[1]), Vaddr2);
  Line(319, top, p2Left + 1, top, static_cast<char>(kFrameColor[1]), Vaddr2);
  Line(319, bottom, p2Left + 1, bottom, static_cast<char>(kFrameColor[1]), Vaddr2);
  Fill(1, kHealthColor[1], Vaddr2);
  Name(1, Vaddr2);
}

void ShowPlayerScores(char* where) { Scores(kHealthColor[0], kHealthColor[1], kMarkColor, where); }

void ErasePlayerScores(char* where) { Scores(kErase, kErase, kErase, where); }
