// The menus: their screens, the highlight, the players' settings, the sound output with
// its probes, detection and test, and the hand-over to a match.
// Depends on: menus.h, config.h, footnote.h (the front end's lines at the foot), help.h,
// base/ (colours, scancodes), game/state.h (Player, OldSoundType), screen/ (screen, fonts),
// input/keyboard.h (InitKbd), sound/sound.h, platform/dos.h.
// Owns: currentButton, oldButton, over, selectionOver, path, str, str2.
#include "frontend/menus.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/colours.h"
#include "base/scancodes.h"
#include "frontend/config.h"
#include "frontend/footnote.h"
#include "frontend/help.h"
#include "game/state.h"
#include "input/keyboard.h"
#include "platform/dos.h"
#include "screen/fonts.h"
#include "screen/screen.h"
#include "sound/sound.h"

signed char currentButton = 1;
signed char oldButton = 1;
boolean over = False;
boolean selectionOver = False;
const char* path = nullptr;
char str[kMenuTextBytes];
char str2[kMenuTextBytes];

namespace {

// Console codes: cursor up and down give their prefix, then their scan codes (which the
// capitals H and P share); Enter gives 13.
constexpr int kConsoleUp = kKeyUp, kConsoleDown = kKeyDown, kConsoleEnter = 13;

// Effects the menus play.
constexpr int kSoundMove = 9, kSoundChoice = 10, kSoundScreen = 11, kSoundTest = 13;

// The Sound Blaster ports the options step through and detection probes: 210H to 260H.
constexpr int kFirstPort = 0x210, kLastPort = 0x260, kPortStep = 0x10;

constexpr int kMaxAiLevel = 2;  // HARD
const char* const kAiLevels[kMaxAiLevel + 1] = {"COMPUTER - EASY", "COMPUTER - OKAY", "COMPUTER - HARD"};

constexpr int kTextX = 100, kTextY = 150;  // the sound test's and the warning's first line
constexpr int kTestColours = 161;          // the sound test's text runs through colours 0 to 160

constexpr int kMenuY[kMenuLines] = {160, 168, 176, 184};
constexpr int kNewGameY[kMenuLines] = {152, 160, 168, 176};

void Text(int x, int y, const char* text, int col) {
  OutSolidText(x, y, text, &TinyFont, static_cast<char>(col), SegA000);
}

// A line centred on column 160: half its characters at the font's pitch left of the middle.
void Centred(const char* text, int y, int col) {
  const int length = static_cast<int>(std::strlen(text));
  Text(160 - (length / 2) * (TinyFont.width + 1), y, text, col);
}

// Four centred lines in col, then line which once more in col2.
void CentredMenu(const char* const lines[kMenuLines], const int ys[kMenuLines], int which, int col, int col2) {
  for (int i = 0; i < kMenuLines; ++i) Centred(lines[i], ys[i], col);
  if (which >= 1 && which <= kMenuLines) Centred(lines[which - 1], ys[which - 1], col2);
}

// The sound output as its line reads; nothing for a type outside the three.
void SoundOutputText(char* out) {
  switch (OrvoConfig.SoundType) {
    case kSoundNone: std::snprintf(out, kMenuTextBytes, "NO SOUND"); break;
    case kSoundSpeaker: std::snprintf(out, kMenuTextBytes, "PC SPEAKER"); break;
    case kSoundBlaster: std::snprintf(out, kMenuTextBytes, "SOUND BLASTER: %XH", static_cast<unsigned>(SB_Port)); break;
    default: out[0] = '\0'; break;
  }
}

boolean Probe(int port) { return InitDSP(static_cast<short>(port)) == 0 ? True : False; }

// Character at of the text as a decimal digit; 0 for anything else, or past its end.
int Digit(const char* text, size_t at) {
  if (std::strlen(text) <= at) return 0;
  const char c = text[at];
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

// Waits for a key typed once the message is up, and drops it: what was typed before (the
// repeats of the key that chose the line among it) does not answer it.
void DropKey() {
  DropTypedKeys();
  getch();
}

}  // namespace

const char* PlayerSetting(int which) {
  const PlayerInfoStruct& p = Player[which];
  if (p.ai == False) return "HUMAN";
  if (p.ai != True) return "?";  // neither: played as a human, stepped on as a computer
  if (p.aiLevel >= 0 && p.aiLevel <= kMaxAiLevel) return kAiLevels[p.aiLevel];
  return "COMPUTER - ?";  // a level from the file that no step gives: kept, and its paddle stays
}

void DrawMainMenuOptions(int which, int col, int col2) {
  static const char* const kLines[kMenuLines] = {"NEW GAME", "OPTIONS", "HELP", "EXIT"};
  static const int kX[kMenuLines] = {142, 146, 152, 152};
  for (int i = 0; i < kMenuLines; ++i) Text(kX[i], kMenuY[i], kLines[i], col);
  if (which >= 1 && which <= kMenuLines) Text(kX[which - 1], kMenuY[which - 1], kLines[which - 1], col2);
}

void DrawNewGameOptions(int which, int col, int col2) {
  std::snprintf(str, sizeof str, "LEFT: %s", PlayerSetting(0));
  std::snprintf(str2, sizeof str2, "RIGHT: %s", PlayerSetting(1));
  const char* const lines[kMenuLines] = {"PLAY", str, str2, "CANCEL"};
  CentredMenu(lines, kNewGameY, which, col, col2);
}

void DrawOptionOptions(int which, int col, int col2) {
  SoundOutputText(str);
  const char* const lines[kMenuLines] = {str, "AUTO-DETECT", "TEST SOUND", "DONE"};
  CentredMenu(lines, kMenuY, which, col, col2);
}

void DrawMainMenu() {
  std::memset(SegA000, 0, kFrameBytes);
  DrawMainMenuOptions(currentButton, kMenuText, kMenuHighlight);
  Text(20, 30, "SORRY, THE MAIN MENU SCREEN IS STILL UNDER CONSTRUCTION", kMenuHighlight);
  Text(20, 44, "HIT THE HELP BUTTON FOR INFO", kMenuHighlight);
  DrawFootNote();
}

int CheckSelection(int MaxButtons, MenuDrawer DrawOptions) {
  for (;;) {
    while (!kbhit()) {
      Halt();
      FootNoteTick();
    }
    switch (getch()) {
      case kConsoleUp:
        if (--currentButton < 1) currentButton = static_cast<signed char>(MaxButtons);
        DrawOptions(currentButton, kMenuText, kMenuHighlight);
        MenuSound(kSoundMove);
        break;
      case kConsoleDown:
        if (++currentButton > MaxButtons) currentButton = 1;
        DrawOptions(currentButton, kMenuText, kMenuHighlight);
        MenuSound(kSoundMove);
        break;
      case kConsoleEnter:
        DrawOptions(currentButton, 0, 0);
        return currentButton;
      default:
        break;  // the prefix of a cursor key, and every other key
    }
  }
}

void AdvancePlayer(int which) {
  PlayerInfoStruct& p = Player[which];
  if (p.ai == False) {
    p.ai = True;
  } else if (++p.aiLevel > kMaxAiLevel) {
    p.aiLevel = 0;
    p.ai = False;
  }
}

void RunNewGameMenu() {
  DrawNewGameOptions(currentButton, kMenuText, kMenuHighlight);
  do {
    const int line = CheckSelection(kMenuLines, DrawNewGameOptions);
    switch (line) {
      case 1:
        MenuSound(kSoundChoice);
        over = True;
        selectionOver = True;
        break;
      case 2:
      case 3:
        MenuSound(kSoundChoice);
        AdvancePlayer(line - 2);  // line 2 is player 1's, line 3 player 2's
        DrawNewGameOptions(currentButton, kMenuText, kMenuHighlight);
        break;
      default:
        MenuSound(kSoundScreen);
        selectionOver = True;
        break;
    }
  } while (selectionOver == False);
}

void NextSoundOutput() {
  RunSoundType = kSoundAsRecorded;  // the player's choice, which the file keeps
  DrawOptionOptions(currentButton, 0, 0);
  if (OrvoConfig.SoundType == kSoundBlaster) {
    // A port from the file near the top of the range stops there rather than overflowing.
    SB_Port = SB_Port > std::numeric_limits<int>::max() - kPortStep ? std::numeric_limits<int>::max()
                                                                    : SB_Port + kPortStep;
    if (SB_Port > kLastPort) OrvoConfig.SoundType = kSoundNone;
    OrvoConfig.SoundError = Probe(SB_Port) ? False : True;
  } else {
    ++OrvoConfig.SoundType;
    if (OrvoConfig.SoundType == kSoundBlaster) {
      SB_Port = kFirstPort;
      OrvoConfig.SoundError = Probe(kFirstPort) ? False : True;
    }
  }
  if (OrvoConfig.SoundType == kSoundSpeaker) OrvoConfig.SoundError = False;
  DrawOptionOptions(currentButton, kMenuText, kMenuHighlight);
  if (OrvoConfig.SoundError == False) MenuSound(kSoundChoice);
}

void AutoDetect() {
  RunSoundType = kSoundAsRecorded;
  MenuSound(kSoundChoice);
  DrawOptionOptions(currentButton, 0, 0);
  path = std::getenv("BLASTER");
  if (path) {
    // "A220 I5 D1": the port's hundreds and tens of hexadecimal, read as decimal digits.
    SB_Port = 256 * Digit(path, 1) + 16 * Digit(path, 2);
    if (Probe(SB_Port)) {
      OrvoConfig.SoundType = kSoundBlaster;
      OrvoConfig.SoundError = False;
    } else {
      OrvoConfig.SoundError = True;
    }
  } else {
    for (int port = kFirstPort; port <= kLastPort; port += kPortStep) {
      if (Probe(port)) {
        SB_Port = port;
        OrvoConfig.SoundType = kSoundBlaster;
        OrvoConfig.SoundError = False;
        break;
      }
      OrvoConfig.SoundType = kSoundSpeaker;
      OrvoConfig.SoundError = False;
    }
  }
  DrawOptionOptions(currentButton, kMenuText, kMenuHighlight);
  MenuSound(kSoundChoice);
}

void TestSound() {
  static const char kTesting[] = "TESTING SOUND CARD";
  MenuSound(kSoundChoice);
  Text(kTextX, kTextY, kTesting, kMenuHighlight);
  if (Probe(SB_Port) && MonoWave[kSoundTest].data) {
    // Straight onto the card, whatever output is selected; the text runs through the
    // colours while it plays, one step a timer tick.
    StartSample(kSoundTest);
    for (int k = 0; CurrentMonoWave.done == False; k = (k + 1) % kTestColours) {
      Text(kTextX, kTextY, kTesting, k);
      Halt();
    }
  }
  Text(kTextX, kTextY, kTesting, 0);
  static const char kAsk1[] = "IF YOU DIDN'T HEAR ANYTHING SOMETHING IS WRONG!";
  static const char kAsk2[] = "CHECK YOUR CONFIGURATION.";
  Text(60, 150, kAsk1, kMenuHighlight);
  Text(60, 160, kAsk2, kMenuHighlight);
  DropKey();
  Text(60, 150, kAsk1, 0);
  Text(60, 160, kAsk2, 0);
  DrawOptionOptions(currentButton, kMenuText, kMenuHighlight);
}

void OptionsDone() {
  if (OrvoConfig.SoundType == kSoundBlaster && !Probe(SB_Port)) {
    static const char kWarning[] = "WARNING: SOUND BLASTER NOT DETECTED!";
    OrvoConfig.SoundType = kSoundNone;
    Text(kTextX, kTextY, kWarning, kMenuWarning);
    DropKey();
    Text(kTextX, kTextY, kWarning, 0);
    DrawOptionOptions(currentButton, kMenuText, kMenuHighlight);
    return;
  }
  MenuSound(kSoundScreen);
  OldSoundType = 0;
  selectionOver = True;
}

void RunOptionsMenu() {
  DrawOptionOptions(currentButton, kMenuText, kMenuHighlight);
  do {
    switch (CheckSelection(kMenuLines, DrawOptionOptions)) {
      case 1: NextSoundOutput(); break;
      case 2: AutoDetect(); break;
      case 3: TestSound(); break;
      default: OptionsDone(); break;
    }
  } while (selectionOver == False);
}

void DoMenus() {
  currentButton = 1;
  oldButton = 1;
  over = False;
  TakeFootNotes();
  DrawMainMenu();
  while (over == False) {
    selectionOver = False;
    DrawMainMenuOptions(currentButton, kMenuText, kMenuHighlight);
    switch (CheckSelection(kMenuLines, DrawMainMenuOptions)) {
      case 1:
        MenuSound(kSoundScreen);
        currentButton = 1;
        DrawMainMenuOptions(currentButton, 0, 0);
        RunNewGameMenu();
        DrawNewGameOptions(currentButton, 0, 0);
        currentButton = 1;
        break;
      case 2:
        // The main menu comes back with the line last chosen here, "DONE": "EXIT".
        MenuSound(kSoundScreen);
        currentButton = 1;
        DrawMainMenuOptions(currentButton, 0, 0);
        RunOptionsMenu();
        break;
      case 3:
        MenuSound(kSoundScreen);
        Help();
        DrawMainMenu();
        break;
      default:
        ExitOrvo();
    }
  }

  // The hand-over: the game's keyboard handler, nothing typed left for the match, the
  // palette kept for the fades of the match, then black.
  InitKbd();
  DropTypedKeys();
  GetAllPal(&VumoPal[0][0]);
  FadeTo(0, 0, 0, 0);
  std::memset(SegA000, 0, kFrameBytes);
}
