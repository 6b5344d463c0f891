// Paddle control: the keys of both players (or the computer's answers), the pull-back and
// glide of a charged shot, the sound, pause and help keys, and the debug keys.
// Depends on: paddle.h, base/ (config, scancodes), game/ (state, computer, paddle_hits,
// pause), input/keyboard.h. Owns: OpenHelp; the file's two scratch counters i (the player
// being handled) and iii (a paddle glided this frame).
#include "game/paddle.h"

#include "base/config.h"
#include "base/scancodes.h"
#include "game/computer.h"
#include "game/paddle_hits.h"
#include "game/pause.h"
#include "game/state.h"
#include "input/keyboard.h"

void (*OpenHelp)() = nullptr;

namespace {

constexpr double kPullBackGrowth = 1.1; // sx grows by this each frame the charge is held
constexpr double kGlide = 1.25;         // pixels a released paddle moves forward a frame

// Shared between CheckKeys and MovePaddleBackToOrig, which takes no argument.
unsigned char i;    // the player CheckKeys is handling
unsigned char iii;  // set once a paddle has glided this frame; cleared only by CheckKeys

bool Held(unsigned char which) {
  return HappyHouse.ex == kHouseMenOut && which == HappyMen[0].type - 2;
}

bool Down(int code) { return keys[code] == 1; }

}  // namespace

void CenterPlayer(unsigned char i) {
  Player[i].cx = Player[i].x + Player[i].width / 2;
  Player[i].cy = Player[i].y + Player[i].height / 2;
}

void MovePlayerUp(unsigned char i) {
  if (Held(i)) return;
  Player[i].y = Player[i].y - Player[i].sy;
  // Overshooting the top puts the paddle one row inside it; landing on it exactly does not.
  if (Player[i].y < Border.minY) Player[i].y = static_cast<real>(Border.minY + 1);
  CenterPlayer(i);
}

void MovePlayerDown(unsigned char i) {
  if (Held(i)) return;
  Player[i].y = Player[i].y + Player[i].sy;
  if (Player[i].y > Border.maxY - Player[i].height) Player[i].y = static_cast<real>(Border.maxY - Player[i].height);
  CenterPlayer(i);
}

void ChargePlayer(unsigned char which) {
  // The happy men hold a paddle still, but not its pull-back.
  PlayerInfoStruct& p = Player[which];
  p.charging = True;
  if (which == 0) {
    p.x = p.x - p.sx;
    p.sx = static_cast<real>(p.sx * kPullBackGrowth);
    if (p.x < Max.player1Back) p.x = static_cast<real>(Max.player1Back);
  } else {
    p.x = p.x + p.sx;
    p.sx = static_cast<real>(p.sx * kPullBackGrowth);
    if (p.x > Max.player2Back) p.x = static_cast<real>(Max.player2Back);
  }
  CenterPlayer(which);
}

void MovePaddleBackToOrig() {
  PlayerInfoStruct& p = Player[i];
  p.charging = False;
  if (i == 0) {
    if (p.x != Max.player1Forward) {
      iii = 1;
      p.x = static_cast<real>(p.x + kGlide);
      // Back at rest without having met a ball: a charge wasted.
      if (p.x >= Max.player1Forward) {
        p.x = static_cast<real>(Max.player1Forward);
        p.sx = Max.playerSX;
        p.numOfChargedShotsMissed++;
      }
    }
  } else {
    if (p.x != Max.player2Forward) {
      iii = 1;
      p.x = static_cast<real>(p.x - kGlide);
      if (p.x <= Max.player2Forward) {
        p.x = static_cast<real>(Max.player2Forward);
        p.sx = Max.playerSX;
        p.numOfChargedShotsMissed++;
      }
    }
  }
  CenterPlayer(i);
  // Once any paddle has glided this frame, every later glide check looks for a shot too.
  if (iii) CheckIfHitPlayer();
}

void CheckKeys() {
  iii = 0;
  for (i = 0; i < kPlayers; ++i) {
    if (Player[i].ai == True) {
      unsigned char r = AIMovePlayer(i);
      if (r == kAiCharge) ChargePlayer(i);
      if (r == kAiDown) {
        MovePlayerDown(i);
      } else if (r == kAiUp) {
        MovePlayerUp(i);
      }
      if (r != kAiCharge) MovePaddleBackToOrig();
    } else {
      // Charge before up before down: a charging paddle does not move up or down.
      if (Down(Ctrls[i].charge)) {
        ChargePlayer(i);
      } else if (Down(Ctrls[i].up)) {
        MovePlayerUp(i);
      } else if (Down(Ctrls[i].down)) {
        MovePlayerDown(i);
      }
      if (keys[Ctrls[i].charge] == 0) MovePaddleBackToOrig();
    }
  }

  if (Down(kKeyF2)) {
    if (OrvoConfig.SoundType > kSoundNone) {
      OldSoundType = OrvoConfig.SoundType;
      OrvoConfig.SoundType = kSoundNone;
    } else {
      OrvoConfig.SoundType = OldSoundType != 0 ? OldSoundType : kSoundSpeaker;
    }
    WaitKbdRelease();
  }

  if (Down(kKeyP)) Pause();

  if (Down(kKeyF1)) {
    // The help pages read the keyboard through the system: our handler steps aside.
    WaitKbdRelease();
    KillKbd();
    // The help pages are the front end's, a layer above the match: the one call that goes
    // up, through the pointer start-up sets.
    if (OpenHelp) OpenHelp();
    InitKbd();
  }

  if (DebugVumo != 1) return;

  if (Down(kKeyCtrl) && Down(kKey1)) Player[0].health = 1;
  if (Down(kKeyCtrl) && Down(kKey2)) Player[1].health = 1;
  if (Down(kKeyF5)) Ball[0].sx = Ball[0].sy = 0;
  if (Down(kKeyF6)) Ball[1].sx = Ball[1].sy = 0;
  if (Down(kKeyK)) Ball[0].x = Ball[0].x - 1;
  if (Down(kKeySemicolon)) Ball[0].x = Ball[0].x + 1;
  if (Down(kKeyO)) Ball[0].y = Ball[0].y - 1;
  if (Down(kKeyL)) Ball[0].y = Ball[0].y + 1;
  if (Down(kKeyF10)) {
    Killable = True;
    WaitKbdRelease();
  }
  // F2 is still down here only if the wait above ended on another key's release.
  if (Down(kKeyF2)) ComputerOnlyTest = True;
  if (Down(kKeyF3)) ComputerOnlyTest = False;
  if (ComputerOnlyTest == True) {
    Player[0].ai = True;
    Player[1].ai = True;
  }
}
