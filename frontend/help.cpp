// The help pages: their texts and pictures, the three animations, the page turns.
// Depends on: help.h, sound/sound.h (MenuSound), base/ (colours, counters), screen/ (screen,
// sprites, fonts, blit), platform/dos.h.
// Owns: HelpPlayer, HelpBall, HelpHappyHouse, HelpBallBlob.
#include "frontend/help.h"

#include <cstring>

#include "base/colours.h"
#include "base/counters.h"
#include "platform/dos.h"
#include "screen/blit.h"
#include "screen/fonts.h"
#include "screen/screen.h"
#include "screen/sprites.h"
#include "sound/sound.h"

PlayerInfoStruct HelpPlayer[2];
PosStruct HelpBall[2];
SpecialStruct HelpHappyHouse;
SpecialStruct HelpBallBlob;

namespace {

constexpr uint16_t kKeyboardData = 0x60;
constexpr uint8_t kKeyUpBit = 0x80;    // set in a key's code as it goes up
constexpr int kPageTurnSound = 11;
constexpr int kLinePitch = 7;          // rows between the lines of a block

constexpr int kHeading = kHelpHeading;
constexpr int kNote = kHelpNote;
constexpr int kBody = kHelpBody;

const char kTitle[] = "V U M O   0 . 8 5   B E T A";

// A block of text: line k at (x, y + 7k), up to the first null.
constexpr int kBlockLines = 11;  // ten lines and the null after them
struct Block {
  int x, y;
  int colour;
  const char* lines[kBlockLines];
};

// A still picture: the entry step entries after name, at (x, y).
struct Still {
  const char* name;
  int step;
  int x, y;
};

const Block kPage1[] = {
    {1, 20, kBody,
     {"  VUMO! IS A REALLY SIMPLE GAME IN WHICH YOUR OBJECTIVE IS",
      "TO GET THE BALL PAST YOUR OPPONENT'S PADDLE AS OFTEN AS YOU CAN.",
      "WHEN YOUR OPPONENT'S HEALTH GOES BELOW ZERO, YOU WIN!  EASY",
      "STUFF RIGHT?  WELL, YEAH!  BUT I'VE ADDED SOME STUFF TO MAKE", "THINGS A LITTLE INTERESTING..."}},
    {10, 55, kHeading, {"---THE KEYS---"}},
    {20, 63, kNote, {"PLAYER 1:"}},
    {30, 72, kBody,
     {"'A'             MOVE PLAYER ONE UP", "'Z'             MOVE PLAYER ONE DOWN",
      "CAPS LOCK       PULL BACK PLAYER ONE'S PADDLE"}},
    {20, 94, kNote, {"PLAYER 2:"}},
    {30, 102, kBody,
     {"UP ARROW        MOVE PLAYER TWO UP", "DOWN ARROW      MOVE PLAYER TWO DOWN",
      "RIGHT ARROW      PULL BACK PLAYER TWO'S PADDLE"}},
    {20, 125, kNote, {"IN GAME:"}},
    {1, 134, kBody, {"F1-HELP SCREEN   F2-TOGGLE SOUND   'P'-PAUSE   ESC-CANCEL GAME"}},
    {10, 143, kHeading, {"---THE SUPER SHOT---"}},
    {10, 171, kBody,
     {"  YOU CAN SPEED UP THE BALL IF YOU PULL YOUR PADDLE BACK.",
      "WHEN THE BALL IS CLOSE TO YOUR PADDLE, RELEASE IT AND THE",
      "BALL WILL SPEED UP.  TIME IT EXTRA CAREFUL AND YOU WILL", "GET A SUPER SHOT!"}},
};

const Block kPage2[] = {
    {10, 20, kHeading, {"---THE HAPPY HOUSE---"}},
    {28, 29, kBody,
     {"  WHEN THE HAPPY HOUSE IS HIT, THE HAPPY-MEN INSIDE",
      "START TO MOVE FASTER.  AFTER YOU HAVE HIT IT A CERTAIN",
      "AMOUNT OF TIMES, THEY WILL STOP SPINNING AND THE CENTER", "HOLE WILL TURN YELLOW."}},
    {10, 73, kHeading, {"---THE BALL BOX---"}},
    {28, 82, kBody,
     {"  WHEN THE BALL BOX IS HIT, A HOLE INSIDE WILL SLIGHTLY",
      "LIGHT UP.  HIT IT AGAIN AND IT WILL LIGHT ALL THE WAY UP.",
      "IF YOU LIGHT UP ALL FOUR HOLES, THE CENTER HOLE WILL TURN.", "PURPLE."}},
    {20, 112, kNote, {"NOTE: BOTH CAN BE ACTIVATED AT THE SAME TIME!"}},
    {10, 121, kHeading, {"---THE CENTER HOLE---"}},
    {10, 130, kBody, {"  WHEN THE CENTER HOLE IS HIT, DIFFERENT THINGS CAN HAPPEN."}},
    {12, 142, kBody, {"  IF A BALL HITS A CLOSED CENTER HOLE IT WILL JUST BOUNCE", "  OF IT."}},
    {12, 163, kBody,
     {"  HITTING A YELLOW CENTER HOLE WILL RELEASE HAPPY MEN,",
      "  WHICH WILL STOP YOUR OPPONENT'S PADDLE FROM MOVING."}},
    {12, 184, kBody, {"  HITTING A PURPLE CENTER HOLE WILL RELEASE THREE BALLS", "  AT YOUR OPPONENT"}},
};

const Block kPage3[] = {
    {10, 30, kHeading, {"---THE BRICKS---"}},
    {12, 39, kBody,
     {"  THESE BRICKS ARE LAID IN THE MIDDLE OF THE SCREEN.", "  UNDER THEM IS THE HAPPY HOUSE AND THE BALL BOX."}},
    {12, 60, kBody,
     {"  THESE ARE GOAL BRICKS.  THEY SERVE AS A LAYER OF", "  PROTECTION AND CAN WITHSTAND 3 HITS.  EACH TIME IT",
      "  IS HIT, IT TURNS A DIFFERENT COLOUR (GREEN-YELLOW-RED)."}},
    {10, 90, kHeading, {"---THE BALLS---"}},
    {19, 99, kBody,
     {"  WHEN A BALL HITS YOUR PADDLE IT WILL CHANGE TO THE",
      "COLOUR OF YOUR PADDLE.  THIS IS BECAUSE THE EFFECTS OF",
      "THINGS ARE DEPENDANT ON WHICH COLOUR THE BALL IS.  IF THE",
      "BALL IS THE SAME COLOUR AS YOUR PADDLE IT WILL BENEFIT YOU."}},
};

// About this game: how a match is set up and won, the specials, the keys.
const Block kPage4[] = {
    {5, 20, kHeading, {"---MISCELLANEOUS INFORMATION---"}},
    {10, 29, kBody,
     {"  EACH SIDE IS PLAYED BY A HUMAN OR BY THE COMPUTER, EASY, OKAY OR HARD:",
      "CHOOSE THEM IN 'NEW GAME', THEN 'PLAY'.  'OPTIONS' PICKS THE SOUND: NONE,",
      "THE PC SPEAKER OR A SOUND BLASTER, WHICH 'AUTO-DETECT' CAN FIND FOR YOU.",
      "  A BALL THAT GETS PAST YOUR PADDLE COSTS YOU 10 OF YOUR 150 HEALTH, SO",
      "KEEP YOUR GOAL BRICKS STANDING: THEY STOP THE BALLS THAT YOUR PADDLE MISSES.",
      " ",
      "  LIGHT UP THE BALL BOX OR THE HAPPY HOUSE, THEN HIT THE CENTER HOLE WITH A",
      "BALL OF YOUR COLOUR: THE THREE BALLS OR THE HAPPY MEN GO AFTER YOUR OPPONENT.",
      "  'P' PAUSES, F2 TURNS THE SOUND ON AND OFF, ESC ENDS THE MATCH AFTER A 'Y'.",
      " "}},
    {10, 100, kNote, {"YOUR SETTINGS ARE KEPT IN VUMO!.CFG WHEN YOU LEAVE THROUGH 'EXIT'."}},
    {120, 110, kNote, {"HAVE FUN!   THE VUMO! TEAM"}},
};

const Still kStills2[] = {
    {"BALL BLOB", 3, 3, 88},  // the ball box in state 3; its place is kept in HelpBallBlob
    {"THE BLACK HOLE", 0, 6, 144},
    {"HOSPITAL READY", 0, 6, 165},
    {"BALL BLOB READY", 0, 6, 186},
};

const Still kStills3[] = {
    {"BRICK 1", 5, 8, 40},
    {"GOAL BRICK 3", 0, 8, 61},
    {"GOAL BRICK 2", 0, 8, 67},
    {"GOAL BRICK", 0, 8, 73},
};

struct Page {
  const Block* blocks;
  int numBlocks;
  const Still* stills;
  int numStills;
};

template <int N>
constexpr int Count(const Block (&)[N]) {
  return N;
}
template <int N>
constexpr int Count(const Still (&)[N]) {
  return N;
}

const Page kPages[kHelpPages] = {
    {kPage1, Count(kPage1), nullptr, 0},
    {kPage2, Count(kPage2), kStills2, Count(kStills2)},
    {kPage3, Count(kPage3), kStills3, Count(kStills3)},
    {kPage4, Count(kPage4), nullptr, 0},
};

int X(real v) { return static_cast<int>(v); }

// The sprite cursor on name, then step entries on. A name the file lacks leaves the cursor
// where it was, and that entry is drawn.
SpriteList Entry(const char* name, int step = 0) {
  MoveSpriteListToInfo(&Sprite, &SpriteHead, name);
  for (int i = 0; i < step; ++i) MoveSpriteListForward(&Sprite);
  return Sprite;
}

void Draw(const char* name, int step, int x, int y) { DrawSprite(x, y, Entry(name, step), SegA000); }

void Erase(const char* name, int step, int x, int y) {
  EraseSprite(x, y, Entry(name, step), static_cast<char>(kHelpPage), SegA000);
}

// The keyboard controller's last code: a key going down, or one going up.
bool KeyWentDown() { return inp(kKeyboardData) < kKeyUpBit; }
void WaitKeyUp() {
  while (KeyWentDown()) Halt();
}

// The game's frame: the timer's 100 ticks since the last one.
void FrameWait() {
  while (GameCounter < kFrameTicks) Halt();
  GameCounter = 0;
}

// Turns the page with one key from the system's keyboard buffer, and its sound; the keys
// behind it (a held key's repeats) are dropped, so that each page waits for a key of its own.
void TurnPage(bool waitForRelease) {
  if (waitForRelease) WaitKeyUp();
  getch();
  MenuSound(kPageTurnSound);
  DropTypedKeys();
}

void SuperShotFrame() {
  Draw("BLUE PADDLE", 0, X(HelpPlayer[0].x), X(HelpPlayer[0].y));
  Draw("THE BALL", 0, X(HelpBall[0].x), X(HelpBall[0].y));
  FrameWait();
  Erase("BLUE PADDLE", 0, X(HelpPlayer[0].x), X(HelpPlayer[0].y));
  Erase("THE BALL", 0, X(HelpBall[0].x), X(HelpBall[0].y));
  SuperShotMove();
}

void CrossingFrame() {
  Draw("BLUE PADDLE", 0, X(HelpPlayer[0].x), X(HelpPlayer[0].y));
  Draw("BLUE PADDLE", 1, X(HelpPlayer[1].x), X(HelpPlayer[1].y));
  Draw("THE BALL", 0, X(HelpBall[0].x), X(HelpBall[0].y));
  Draw("THE BALL", 1, X(HelpBall[1].x), X(HelpBall[1].y));
  FrameWait();
  for (const PlayerInfoStruct& p : HelpPlayer) Erase("BLUE PADDLE", 0, X(p.x), X(p.y));
  for (const PosStruct& b : HelpBall) Erase("THE BALL", 0, X(b.x), X(b.y));
  CrossingMove();
}

// Frames until a key goes down (one that the keyboard buffer never sees, Shift say, stops
// the animation too; the page then waits for one that it does). A tap that went down and up
// within one frame shows only its release at the port, but its key is in the buffer.
void Animate(void (*frame)()) {
  do {
    frame();
  } while (!KeyWentDown() && !kbhit());
}

}  // namespace

void ShowHelpPage(int page) {
  std::memset(SegA000, kHelpPage, kFrameBytes);
  const int titleX = 160 - (static_cast<int>(sizeof kTitle - 1) / 2) * (StdFont.width + 1) + 3;
  for (int i = 0; i < 3; ++i)
    OutSolidText(titleX - i, 5, kTitle, &StdFont, static_cast<char>(kHelpTitle + i), SegA000);
  if (page < 1 || page > kHelpPages) return;
  const Page& p = kPages[page - 1];
  for (int b = 0; b < p.numBlocks; ++b) {
    const Block& block = p.blocks[b];
    for (int k = 0; k < kBlockLines && block.lines[k]; ++k)
      OutSolidText(block.x, block.y + kLinePitch * k, block.lines[k], &TinyFont, static_cast<char>(block.colour),
                   SegA000);
  }
  for (int s = 0; s < p.numStills; ++s) Draw(p.stills[s].name, p.stills[s].step, p.stills[s].x, p.stills[s].y);
  if (page == 2) {
    HelpBallBlob.x = kStills2[0].x;
    HelpBallBlob.y = kStills2[0].y;
  }
}

void StartSuperShot() {
  HelpPlayer[0].x = 25.0f;
  HelpPlayer[0].y = 149.0f;
  HelpPlayer[0].sx = -0.18f;
  HelpBall[0].x = 100.0f;
  HelpBall[0].y = 149.0f;
  HelpBall[0].sx = -1.0f;
  HelpBall[0].sy = 0.1f;
}

void SuperShotMove() {
  PlayerInfoStruct& paddle = HelpPlayer[0];
  PosStruct& ball = HelpBall[0];
  ball.x += ball.sx;
  ball.y += ball.sy;
  // Pulled back faster and faster until it is at 18 or behind.
  if (paddle.x > 18.0f) {
    paddle.x += paddle.sx;
    paddle.sx = static_cast<real>(paddle.sx * 1.1);
  }
  // The ball at the paddle: the paddle snaps forward, the ball leaves ten times as fast.
  if (ball.x == 19.0f) {
    ball.sx = 10.0f;
    paddle.x = 25.0f;
    paddle.sx = 0.0f;
  }
  if (ball.x > 300.0f) {
    paddle.x = 25.0f;
    paddle.y = 149.0f;
    paddle.sx = -0.18f;
    ball.sx = -1.0f;
    ball.x = 100.0f;
    ball.y = 149.0f;
  }
}

void StartHappyHouse() {
  HelpHappyHouse.type = 6;
  HelpHappyHouse.typeofs = 6;
  HelpHappyHouse.x = 5;
  HelpHappyHouse.y = 33;
}

void HappyHouseFrame() {
  SpecialStruct& h = HelpHappyHouse;
  if (++h.typeofs > h.type) {
    Erase("HAPPY HOUSE", h.ex, h.x, h.y);
    if (++h.ex > 3) h.ex = 0;
    h.typeofs = 0;
    Draw("HAPPY HOUSE", h.ex, h.x, h.y);
  }
  FrameWait();
}

void StartCrossing() {
  HelpPlayer[0].type = 0;
  HelpPlayer[0].x = 10.0f;
  HelpPlayer[0].y = 128.0f;
  HelpPlayer[1].x = 310.0f;
  HelpPlayer[1].y = 175.0f;
  HelpBall[0].x = 16.0f;
  HelpBall[0].y = 137.0f;
  HelpBall[0].sx = 1.5f;
  HelpBall[1].x = 304.0f;
  HelpBall[1].y = 183.0f;
  HelpBall[1].sx = -1.5f;
}

void CrossingMove() {
  for (PosStruct& b : HelpBall) b.x += b.sx;
  // At either end the balls start again from their sides, in each other's rows.
  if (HelpBall[0].x >= 304.0f || HelpBall[0].x <= 16.0f) {
    HelpPlayer[0].type = HelpPlayer[0].type == 0 ? 1 : 0;
    const bool low = HelpPlayer[0].type == 1;
    HelpBall[0].x = 16.0f;
    HelpBall[0].y = low ? 183.0f : 137.0f;
    HelpBall[0].sx = 1.5f;
    HelpBall[1].x = 304.0f;
    HelpBall[1].y = low ? 137.0f : 183.0f;
    HelpBall[1].sx = -1.5f;
  }
  PlayerInfoStruct& left = HelpPlayer[0];
  PlayerInfoStruct& right = HelpPlayer[1];
  if (left.type == 0 && left.y < 175.0f) {
    left.y = static_cast<real>(left.y + 0.5);
    right.y = static_cast<real>(right.y - 0.5);
  } else if (left.type == 1 && left.y > 128.0f) {
    left.y = static_cast<real>(left.y - 0.5);
    right.y = static_cast<real>(right.y + 0.5);
  }
}

void DropTypedKeys() {
  while (kbhit()) getch();
}

void ForgetKeys() {
  WaitKeyUp();
  DropTypedKeys();
}

void Help() {
  ForgetKeys();  // the key that opened the help goes up first, and its repeats are dropped

  ShowHelpPage(1);
  StartSuperShot();
  Animate(&SuperShotFrame);
  TurnPage(true);

  ShowHelpPage(2);
  StartHappyHouse();
  Animate(&HappyHouseFrame);
  TurnPage(true);

  ShowHelpPage(3);
  StartCrossing();
  Animate(&CrossingFrame);
  TurnPage(false);  // page 3 turns while its key is still down

  // Page 4 waits for a key pressed on it: page 3's key, still down, repeats into the buffer.
  ShowHelpPage(4);
  ForgetKeys();
  TurnPage(false);
  ForgetKeys();  // the caller reads the keyboard next: nothing of the last key reaches it
}
