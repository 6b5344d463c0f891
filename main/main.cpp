// The program's entry: the players' keys, start-up, and the cycle of matches and menus;
// the way out with Esc held after the menus, which a closed window or Ctrl+C takes too.
// Depends on: main/ (cmdline, machine_setup, orvo), base/ (config, scancodes), game/ (state, match,
// paddle, endmatch), frontend/ (help, menus), input/ (keyboard, timer), sound/sound.h,
// platform/dos.h, platform/data_folder.h (the data files beside the program).
// Owns: no globals.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/config.h"
#include "base/scancodes.h"
#include "frontend/help.h"
#include "frontend/menus.h"
#include "game/endmatch.h"
#include "game/match.h"
#include "game/paddle.h"
#include "game/state.h"
#include "input/keyboard.h"
#include "input/timer.h"
#include "main/cmdline.h"
#include "main/machine_setup.h"
#include "main/orvo.h"
#include "platform/data_folder.h"
#include "platform/dos.h"
#include "sound/sound.h"

namespace {

constexpr int kTextMode = 3;

// Back to DOS: text mode, the system's keyboard and timer handlers. The configuration is
// not saved and nothing is printed on this way out.
void LeaveToDos() {
  SetVideoMode(kTextMode);
  KillKbd();
  KillTimer();
}

void EndOnBreak() {
  LeaveToDos();
  std::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int code = TakeCommandLine(argc, argv); code != kGoOn) return code;
#if defined(VUMO_SHARE_FROM_PROGRAM) && defined(VUMO_SHARE_FROM_GAMES_PROGRAM)
  // Started as build/vumo from the source folder, or as the installed program itself (by a
  // plain install or from the package): the data files beside it. When there are none, the
  // game's own error follows these lines.
  std::string where;
  const bool found = pc::FindDataFolder({"data", VUMO_SHARE_FROM_PROGRAM, VUMO_SHARE_FROM_GAMES_PROGRAM}, &where);
  if (!where.empty()) std::fprintf(stderr, "vumo: %s\n", where.c_str());
  (void)found;
#endif
  BuildMachine();
  ctrlbrk(&EndOnBreak);
  CurrentMonoWave.done = True;
  Ctrls[0] = kPlayerKeys[0];
  Ctrls[1] = kPlayerKeys[1];
  OpenHelp = &Help;
  OpenMenus = &DoMenus;
  InitOrvo();
  if (OrvoConfig.SoundType == kSoundBlaster && OrvoConfig.SoundError == False) TurnOnSpeaker();
  do {
    DrawGameScreen();
    while (GameOver == False && !keys[kKeyEsc]) MainGameLoop();
    KillKbd();
    DoMenus();
    ResetOrvo();
  } while (!keys[kKeyEsc]);
  LeaveToDos();
  return 0;
}
