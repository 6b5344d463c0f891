// The end of a match: the statistics screen over the dimmed last picture, and the question
// whether to play again with its two answers.
// Depends on: endmatch.h, game/state.h, game/match.h, base/ (colours, scancodes),
// screen/ (screen, fonts), input/keyboard.h, platform/dos.h. Owns: OpenMenus.
#include "game/endmatch.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/colours.h"
#include "base/scancodes.h"
#include "game/match.h"
#include "game/state.h"
#include "input/keyboard.h"
#include "platform/dos.h"
#include "screen/fonts.h"
#include "screen/screen.h"

// The menus sit above the match: the program hands them over at start-up.
void (*OpenMenus)() = nullptr;

namespace {

constexpr int kDimSteps = 23;            // fade steps toward black, one a retrace
constexpr char kWhite = static_cast<char>(kPromptColor);      // names and labels
constexpr char kBlue = static_cast<char>(kPromptColor + 1);   // player one on this screen
constexpr char kGreen = static_cast<char>(kPromptColor + 2);  // player two
constexpr int kNameRow = 10;
constexpr int kNameInset = 50;           // the names' distance from the screen's sides
constexpr int kBannerRow = 28;
constexpr int kQuestionRow = 182;
constexpr int kValueX[kPlayers] = {50, 259};

// One row of the table: its label, the label's shift from the centred place, and what it
// shows of a player (a percentage shows its count as a share of the balls hit and missed).
struct Statistic {
  int row;
  const char* label;
  int offset;
  unsigned int PlayerInfoStruct::*count;
  bool percentage;
};
const Statistic kLines[kStatisticLines] = {
    {40, "BALLS HIT", 0, &PlayerInfoStruct::numHit, false},
    {50, "BALLS MISSED", 0, &PlayerInfoStruct::numMissed, false},
    {60, "PERCENTAGE OF BALLS HIT", 0, &PlayerInfoStruct::numHit, true},
    {70, "BALLS CHARGED", 0, &PlayerInfoStruct::numOfChargedShotsDone, false},
    {80, "BALLS SUPER CHARGED", 0, &PlayerInfoStruct::numOfSuperShotsDone, false},
    {90, "BALLS MIS-CHARGED", 0, &PlayerInfoStruct::numOfChargedShotsMissed, false},
    {100, "PERCENTAGE OF BALLS CHARGED", 0, &PlayerInfoStruct::numOfChargedShotsDone, true},
    {110, "PERCENTAGE OF BALLS SUPER CHARGED", 14, &PlayerInfoStruct::numOfSuperShotsDone, true},
    {120, "BRICKS HIT", 0, &PlayerInfoStruct::stdBricksHit, false},
    {130, "GOAL BRICKS DESTROYED", 0, &PlayerInfoStruct::goalBricksKilled, false},
    {140, "NUMBER OF TIMES MULTI-BALL ACTIVATED", 17, &PlayerInfoStruct::numOfTimesMultiBallActivated, false},
    {150, "NUMBER OF TIMES HAPPY MEN ACTIVATED", 10, &PlayerInfoStruct::numOfTimesMrHappyActivated, false},
    {160, "NUMBER OF TIMES MULTI-BALL RELEASED", 10, &PlayerInfoStruct::numOfTimesMultiBallReleased, false},
    {170, "NUMBER OF TIMES HAPPY MEN RELEASED", 10, &PlayerInfoStruct::numOfTimesMrHappyReleased, false},
};

// A TinyFont text centred on the screen, shifted by offset, on the display.
void Centred(const char* text, int row, int offset, char col) {
  const int length = static_cast<int>(std::strlen(text));
  OutSolidText(160 - (length / 2) * (TinyFont.width + 1) + offset, row, text, &TinyFont, col, SegA000);
}

}  // namespace

void StatisticText(int player, int line, char* text) {
  const PlayerInfoStruct& p = Player[player];
  const Statistic& l = kLines[line];
  const unsigned int count = p.*l.count;
  if (!l.percentage) {
    std::snprintf(text, kStatisticBytes, "%u", count);
    return;
  }
  // The whole part of the exact share; with no ball hit or missed there is none: 0%.
  const uint64_t played = static_cast<uint64_t>(p.numHit) + p.numMissed;
  const uint64_t percent = played == 0 ? 0 : 100 * static_cast<uint64_t>(count) / played;
  std::snprintf(text, kStatisticBytes, "%llu%%", static_cast<unsigned long long>(percent));
}

void PlayerKilled(char which) {
  // The last picture of the match stays, darker by 23 steps.
  for (int n = 0; n < kDimSteps; ++n) {
    WaitRetrace();
    FadeCycle(0, 0, 0);
  }
  SetPal(kWhite, 63, 63, 63);
  SetPal(kBlue, 38, 50, 63);  // a light blue: pure blue would hardly read on the dark picture
  SetPal(kGreen, 0, 63, 0);

  OutSolidText(kNameInset, kNameRow, Player[0].name, &StdFont, kWhite, SegA000);
  const int length = static_cast<int>(std::strlen(Player[1].name));
  OutSolidText(319 - length * StdFont.width - kNameInset, kNameRow, Player[1].name, &StdFont, kWhite, SegA000);

  const char winner = which == 1 ? kGreen : kBlue;
  Centred(which == 1 ? "*** PLAYER  T W O  WINS ***" : "*** PLAYER  O N E  WINS ***", kBannerRow, 0, winner);
  for (const Statistic& l : kLines) Centred(l.label, l.row, l.offset, kWhite);
  char text[kStatisticBytes];
  for (int p = 0; p < kPlayers; ++p) {
    for (int line = 0; line < kStatisticLines; ++line) {
      StatisticText(p, line, text);
      OutSolidText(kValueX[p], kLines[line].row, text, &TinyFont, p == 0 ? kBlue : kGreen, SegA000);
    }
  }
  Centred("DO YOU WANT TO PLAY AGAIN?  Y/N", kQuestionRow, 0, winner);

  // Only N and Y answer, N first: both down goes to the menus.
  for (;;) {
    if (keys[kKeyN] == 1) {
      FadeTo(0, 0, 0, 0);
      std::memset(SegA000, 0, kFrameBytes);
      LoadPal("vumo.pal");
      KillKbd();
      // Without menus (a program that hands none over) the match still gets its keys back.
      if (OpenMenus) {
        OpenMenus();
      } else {
        InitKbd();
      }
      ResetOrvo();
      DrawGameScreen();
      return;
    }
    if (keys[kKeyY] == 1) {
      // The statistics stay on the display, in the file's palette, until the next frame copy.
      ResetOrvo();
      std::memset(Vaddr2, kPlayfieldColor, kFrameBytes);
      LoadPal("vumo.pal");
      DrawGameScreen();
      return;
    }
    Halt();
  }
}
