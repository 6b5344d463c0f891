// The spine of the program: start-up, one frame of play and the playfield's frame.
// Depends on: orvo.h, base/ (colours, config, counters, scancodes), game/ (state, match, catalogue,
// draw, paddle, ball, goals, pause), screen/ (screen, sprites, fonts, blit), input/
// (keyboard, timer), sound/sound.h, frontend/ (config, menus), platform/dos.h.
// Owns: no globals; allocates Vaddr2 once.
#include "main/orvo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/colours.h"
#include "base/config.h"
#include "base/counters.h"
#include "base/scancodes.h"
#include "frontend/config.h"
#include "frontend/menus.h"
#include "game/ball.h"
#include "game/catalogue.h"
#include "game/draw.h"
#include "game/goals.h"
#include "game/match.h"
#include "game/paddle.h"
#include "game/pause.h"
#include "game/state.h"
#include "input/keyboard.h"
#include "input/timer.h"
#include "platform/dos.h"
#include "screen/blit.h"
#include "screen/fonts.h"
#include "screen/screen.h"
#include "screen/sprites.h"
#include "sound/sound.h"

namespace {

constexpr int kLastFrames = 100;      // a temporary ball below this ttl is drawn on the display
constexpr int kFailedStatus = 1;      // the exit status of a start that could not go on

// Start-up failures: after the game's own text the program ends, telling whoever started it
// that it failed.
[[noreturn]] void Fail() { std::exit(kFailedStatus); }

// Start-up failures before the graphics mode: the message, then the end of the program.
[[noreturn]] void Refuse(const char* message) {
  cputs(message);
  Fail();
}

// "file: reason" when a data file that failed to load cannot be opened or read, or null
// when it can be (then what it holds is at fault, and the message before says so).
const char* WhyUnreadable(const char* name) {
  static char whyUnreadable[600];
  std::FILE* f = OpenGameFile(name);
  if (!f) return FileError();
  std::fgetc(f);
  const int error = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (!error) return nullptr;
  std::snprintf(whyUnreadable, sizeof whyUnreadable, "%s: %s", name, std::strerror(error));
  return whyUnreadable;
}

// The line after a start-up failure's own that names the file and what the system says of
// it, so the player knows what to fix.
void SayWhyUnreadable(const char* name) {
  if (const char* why = WhyUnreadable(name)) cprintf("%s\n", why);
}

// The sound file failed: go on without the effects, or end, as the player answers. With no
// one to answer (no terminal, and no keys of the front end's own before its window opens)
// the question would wait unseen for ever: the answer is yes, said where a log catches it.
void AskAboutSounds() {
  cputs("\nERROR: Loading sound files\n");
  SayWhyUnreadable("vumo!.snd");
  if (!ConsoleCanAnswer()) {
    std::fprintf(stderr, "vumo: no terminal to ask whether to go on without the sounds: going on without them\n");
    return;
  }
  cputs("Do you still want to continue? [Y,N] (Your SB won't play sounds though)\n");
  for (;;) {
    int c = getch();
    if (c == 'Y' || c == 'y') return;
    if (c == 'N' || c == 'n') Fail();
  }
}

int X(real v) { return static_cast<int>(v); }

}  // namespace

void InitOrvo() {
  DebugVumo = 1;
  Randomize();
  if (!LoadSolidFont("std.fnt", &StdFont) || !LoadSolidFont("tiny.fnt", &TinyFont)) {
    cputs("\nERROR: Loading font files!\n");
    SayWhyUnreadable(StdFont.head ? "tiny.fnt" : "std.fnt");  // the one that failed
    Fail();
  }
  if (!LoadSprite("vumo.spr", &Sprite, &SpriteHead)) {
    // SprStatus keeps the last font's record count when the file cannot be opened; the
    // line after the game's own says why.
    cprintf("\nERROR: LoadSprite(\"vumo.spr\") with %d\n", SprStatus);
    SayWhyUnreadable("vumo.spr");
    Fail();
  }
  char why[kCatalogueMessageBytes];
  if (!CheckCatalogue(SpriteHead, why)) {
    cprintf("\nERROR: Sprite file \"vumo.spr\": %s\n", why);
    Fail();
  }
  if (!LoadSounds("vumo!.snd")) AskAboutSounds();
  ReadConfig();
  if (OrvoConfig.SoundType == kSoundBlaster && InitDSP(static_cast<short>(SB_Port)) != 0)
    OrvoConfig.SoundType = kSoundNone;

  InitMode13h();
  EraseColor = kPlayfieldColor;
  Vaddr2 = new (std::nothrow) char[kVaddr2Bytes]();
  if (!Vaddr2) {
    SetVideoMode(3);
    Refuse("\nERROR: Not enough memory for the virtual screen\n");
  }
  std::memset(Vaddr2, kPlayfieldColor, kFrameBytes);
  SetVideoAddr(Vaddr2, SegA000);
  // Without its palette every colour is black, and a cut one blacks the colours it does
  // not reach: the game goes on, but says why.
  const char pal = LoadPal("vumo.pal");
  if (pal == 3) {
    cputs("\nERROR: Palette file vumo.pal is cut short: the colours it does not reach are black\n");
  } else if (pal != 0) {
    if (const char* why = WhyUnreadable("vumo.pal")) cprintf("\nERROR: Loading palette file %s\n", why);
  }
  InitTimer(&Timer_Rtn, kTimerHz);
  Level = 1;
  DoMenus();
  ResetOrvo();
}

void DrawBorder() {
  const char c = static_cast<char>(kBorderColor);
  Line(Border.minX, Border.minY, Border.maxX, Border.minY, c, Vaddr2);
  Line(Border.minX, Border.minY, Border.minX, Border.maxY, c, Vaddr2);
  Line(Border.maxX, Border.minY, Border.maxX, Border.maxY, c, Vaddr2);
  Line(Border.minX, Border.maxY, Border.maxX, Border.maxY, c, Vaddr2);
}

void MainGameLoop() {
  const bool debug = DebugVumo == 1;

  // 1. The paddles, each in its player's colours.
  MoveSpriteListToInfo(&Sprite, &SpriteHead, "BLUE PADDLE");
  DrawSprite(X(Player[0].x), X(Player[0].y), Sprite, Vaddr2);
  MoveSpriteListForward(&Sprite);
  DrawSprite(X(Player[1].x), X(Player[1].y), Sprite, Vaddr2);

  // 2. Ball box, happy house, black hole.
  DrawSpecials(Vaddr2);

  // 3. The two match balls.
  MoveSpriteListToInfo(&Sprite, &SpriteHead, "THE BALL");
  DrawSprite(X(Ball[0].x), X(Ball[0].y), Sprite, Vaddr2);
  MoveSpriteListForward(&Sprite);
  DrawSprite(X(Ball[1].x), X(Ball[1].y), Sprite, Vaddr2);

  // 4. The multi-ball's balls. In its last 99 frames a ball is drawn on the display itself,
  // where the copy of step 7 covers it moments later: on the PC the beam caught it now and
  // then, so it flickered before it went. Our machine shows the display only at a retrace,
  // and none falls in those moments, so the ball would simply vanish. In the frames its
  // flicker shows it (FlickerShown, which the happy men flicker by too) we wait here for
  // the next retrace, which shows the display as it is now, with the ball: four frames
  // seen, four not, until it expires. The drawing order is the game's own; the wait (at
  // most one retrace, 14.3 ms) fits in the frame's 100 ticks.
  MoveSpriteListToInfo(&Sprite, &SpriteHead, "TEMP BALL");
  bool blinkOn = false;
  for (int i = 2; i < Max.balls; ++i) {
    if (Ball[i].ttl < kLastFrames) {
      DrawSprite(X(Ball[i].x), X(Ball[i].y), Sprite, SegA000);
      if (FlickerShown(Ball[i].ttl)) blinkOn = true;
    } else {
      DrawSprite(X(Ball[i].x), X(Ball[i].y), Sprite, Vaddr2);
    }
  }
  if (blinkOn) WaitRetrace();

  // 5. The bricks (F12 in debug mode leaves what the virtual screen holds).
  if (!(keys[kKeyF12] && debug)) DrawBricks(Vaddr2);

  // 6. The frame.
  DrawBorder();

  // 7. The picture to the display (F11 in debug mode keeps the last one there).
  if (!(keys[kKeyF11] && debug)) CopyFrame();

  // 8. The moving pictures painted over with the playfield, by the first entry's shape.
  MoveSpriteListToInfo(&Sprite, &SpriteHead, "BLUE PADDLE");
  EraseSprite(X(Player[0].x), X(Player[0].y), Sprite, static_cast<char>(kPlayfieldColor), Vaddr2);
  EraseSprite(X(Player[1].x), X(Player[1].y), Sprite, static_cast<char>(kPlayfieldColor), Vaddr2);
  MoveSpriteListToInfo(&Sprite, &SpriteHead, "THE BALL");
  for (int i = 0; i < Max.balls; ++i)
    EraseSprite(X(Ball[i].x), X(Ball[i].y), Sprite, static_cast<char>(kPlayfieldColor), Vaddr2);

  // 9 to 13. The game's logic, with the scores drawn after the copy.
  CheckKeys();
  ErasePlayerScores(Vaddr2);
  MoveBall();
  DoGoal(Vaddr2);
  ShowPlayerScores(Vaddr2);

  // 14. Pacing: a frame lasts at least 100 ticks; ticks beyond them are not carried over.
  while (GameCounter < kFrameTicks) Halt();
  GameCounter = 0;

  // 15.
  if (keys[kKeyEsc]) CancelGame();
}
