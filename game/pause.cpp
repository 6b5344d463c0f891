// Pause and cancel: dimming the visible picture, their texts in palette entry 235, the
// waits for keys, and the way back (a fade to the snapshot, or a black screen after Y).
// Depends on: pause.h, base/ (colours, layout, scancodes), game/state.h, screen/ (screen,
// fonts), input/keyboard.h, platform/dos.h. Owns: no globals.
#include "game/pause.h"

#include <cstring>

#include "base/colours.h"
#include "base/layout.h"
#include "base/scancodes.h"
#include "game/state.h"
#include "input/keyboard.h"
#include "platform/dos.h"
#include "screen/fonts.h"
#include "screen/screen.h"

namespace {

constexpr int kPauseDimSteps = 12;   // fade steps of the pause, one a retrace
constexpr int kCancelDimSteps = 14;  // fade steps of the cancel question
constexpr char kTextColor = static_cast<char>(kPromptColor);
constexpr int kTitleRow = 80;        // the big line of text
constexpr int kHintRow = 90;         // the small line under it

// Each step of the dimming takes all 256 registers one unit toward black.
void Dim(int steps) {
  for (int n = 0; n < steps; ++n) {
    WaitRetrace();
    FadeCycle(0, 0, 0);
  }
}

// A text centred on the screen: half its characters, at the font's pitch, left of the middle.
void Centred(const char* text, int y, SolidFont* font) {
  const int length = static_cast<int>(std::strlen(text));
  OutSolidText(kMiddleX - (length / 2) * (font->width + 1), y, text, font, kTextColor, SegA000);
}

void ShowTexts(const char* title, const char* hint) {
  SetPal(kTextColor, 63, 63, 63);
  Centred(title, kTitleRow, &StdFont);
  Centred(hint, kHintRow, &TinyFont);
}

}  // namespace

void Pause() {
  WaitKbdRelease();  // the P that asked for the pause must not end it
  GetAllPal(&VumoPal[0][0]);
  Dim(kPauseDimSteps);
  ShowTexts("PAUSED", "PRESS ANY KEY TO CONTINUE");
  WaitKbdHit();
  // The texts stay until the next frame copy covers them.
  FadeBack(VumoPal, 0);
}

void CancelGame() {
  GetAllPal(&VumoPal[0][0]);
  Dim(kCancelDimSteps);
  ShowTexts("CANCEL GAME?", "YES OR NO?");
  for (;;) {
    // Y is looked at first: Y and N together cancel.
    if (keys[kKeyY] == 1) {
      GameOver = True;
      FadeTo(0, 0, 0, 0);
      std::memset(SegA000, 0, kFrameBytes);
      LoadPal("vumo.pal");
      WaitKbdRelease();
      return;
    }
    if (keys[kKeyN] == 1) {
      FadeBack(VumoPal, 0);
      return;
    }
    Halt();
  }
}
