// The choice of front end, and the machine powered on with it: the window or the headless
// one, played as a net game when VUMO_HOST, VUMO_JOIN or VUMO_WATCH says so; a net game that the other
// side or the connection ends starts the program again at its menus (VUMO_NET_END).
// Depends on: machine_setup.h, platform/machine.h, platform/settings.h,
// platform/sdl/sdl_host.h, platform/headless/headless_host.h, platform/net/net_host.h,
// main/net_game.h (the game's side of a net game), POSIX exec. Owns: no globals.
#include "main/machine_setup.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <algorithm>
#include <string>

#include "main/net_game.h"
#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "platform/net/net_host.h"
#include "platform/sdl/sdl_host.h"
#include "platform/settings.h"

namespace {

[[noreturn]] void Refuse(const std::string& line) {
  std::fprintf(stderr, "vumo: %s\n", line.c_str());
  std::exit(2);
}

// VUMO_HEADLESS=1, or a script or a recording to play; VUMO_HEADLESS=0 is the default.
bool Headless() {
  bool headless = false;
  std::string error;
  if (!pc::FlagSetting("VUMO_HEADLESS", &headless, &error)) Refuse(error);
  return headless || pc::SettingGiven("VUMO_SCRIPT") || pc::SettingGiven("VUMO_REPLAY");
}

// The settings that made this a net game, which the game alone starts without.
const char* const kNetGameSettings[] = {"VUMO_HOST",     "VUMO_JOIN",    "VUMO_WATCH", "VUMO_RELAY",
                                        "VUMO_NET_FLIP", "VUMO_NET_END", "VUMO_RECORD"};

// A net game the other side or the connection ended: the program starts again as a game
// on this computer, at its menus, with this side's own settings; the net game's recording
// stays as it was written. (A fresh start: nothing of the net game's machine goes on.)
[[noreturn]] void BackToMenus(const std::string& why) {
  for (const char* name : kNetGameSettings) unsetenv(name);
  setenv(kNetNoticeSetting, why.c_str(), 1);  // said again over the menus
  // Nothing the net game held open (its socket, its recording) passes to the new start.
  if (DIR* fds = opendir("/proc/self/fd")) {
    const int own = dirfd(fds);
    while (dirent* e = readdir(fds)) {
      const int fd = std::atoi(e->d_name);
      if (fd > 2 && fd != own) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    closedir(fds);
  }
  std::fprintf(stderr, "vumo: back to the menus of a game on this computer\n");
  std::fflush(nullptr);
  char name[] = "vumo";
  char* argv[] = {name, nullptr};
  execv("/proc/self/exe", argv);
  std::fprintf(stderr, "vumo: cannot start the game again: %s\n", std::strerror(errno));
  std::_Exit(pc::kNetLostStatus);
}

// VUMO_NET_END: what an end that this side did not choose leads to, the menus (the window's
// default) or the program's end with the net game's exit status (the default headless).
bool BackToMenusAtEnd(bool headless) {
  static const char* const kWords[] = {"menus", "exit"};
  int which = headless ? 1 : 0;
  std::string error;
  if (pc::SettingGiven("VUMO_NET_END") && !pc::ChoiceSetting("VUMO_NET_END", kWords, 2, &which, &error)) Refuse(error);
  return which == 0;
}

std::unique_ptr<pc::Host> NetGameOn(std::unique_ptr<pc::Host> inner, const pc::NetSettings& settings, bool headless) {
  pc::NetGame game = ThisNetGame();
  if (BackToMenusAtEnd(headless)) {
    game.back_to_menus = [at_end = game.at_end](const std::string& why) {
      at_end();  // the host's settings' copy goes first
      BackToMenus(why);
    };
  }
  return pc::CreateNetHost(std::move(inner), settings, game);
}

}  // namespace

void BuildMachine() {
  pc::NetSettings net;
  std::string error;
  if (!pc::NetSettingsFromEnvironment(&net, &error)) Refuse(error);
  const bool headless = Headless();
  std::unique_ptr<pc::Host> host = headless ? pc::CreateHeadlessHost() : pc::CreateSdlHost();
  if (net.host || net.join || net.watch) {
    host = NetGameOn(std::move(host), net, headless);
  } else {
    host = WithNetGameOverNotice(std::move(host));
  }
  pc::Machine::PowerOn(std::move(host));
}
