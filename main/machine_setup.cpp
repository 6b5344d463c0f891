// The choice of front end, and the machine powered on with it: the window or the headless
// one, played as a net game when VUMO_HOST, VUMO_JOIN or VUMO_WATCH says so; a net game that the other
// side or the connection ends starts the program again at its menus (VUMO_NET_END).
// Depends on: machine_setup.h, platform/machine.h, platform/settings.h,
// platform/sdl/sdl_host.h, platform/headless/headless_host.h, platform/net/net_host.h,
// platform/net/notice.h, frontend/config.h (the settings file), screen/fonts.h (the notices' text), POSIX exec. Owns: the
// joining side's private folder for the host's settings file (g_private_dir).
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

#include "frontend/config.h"
#include "screen/fonts.h"
#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "platform/net/net_host.h"
#include "platform/sdl/sdl_host.h"
#include "platform/settings.h"

namespace {

// The data files both sides of a net game must have alike.
const char* const kDataFiles[] = {"vumo.pal", "vumo.spr", "vumo!.snd", "std.fnt", "tiny.fnt"};

std::string g_private_dir;      // the joining side's folder for the host's settings, or ""
std::string g_private_settings; // the settings file in it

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

void RemovePrivateDir() {
  if (g_private_dir.empty()) return;
  unlink(g_private_settings.c_str());
  unlink((g_private_settings + ".tmp").c_str());
  rmdir(g_private_dir.c_str());
  g_private_dir.clear();
}

// The joining side runs the host's settings from a private copy, read at start-up and
// written at EXIT there, never over its own file; the copy goes when the program ends.
void UseHostSettings(const std::string* bytes) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vumo-net-XXXXXX";
  if (!mkdtemp(dir.data())) Refuse("cannot make a folder for the host's settings in " + dir);
  g_private_dir = dir;
  g_private_settings = dir + "/" + kConfigFile;
  std::atexit(&RemovePrivateDir);
  ConfigFile = g_private_settings.c_str();
  if (!bytes) return;  // the host has none: the game's defaults
  int fd = open(g_private_settings.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool ok = fd >= 0 && write(fd, bytes->data(), bytes->size()) == static_cast<ssize_t>(bytes->size());
  if (fd >= 0) close(fd);
  if (!ok) Refuse("cannot keep the host's settings in " + g_private_settings);
}

constexpr const char* kNoticeSetting = "VUMO_NET_NOTICE";  // why a net game went back to the menus
constexpr size_t kNoticeMax = 200;

// The game's letters for the net game's words. Before the game has loaded its own (the
// joining side's window, connecting before its machine is built) a copy of them, loaded
// once, which leaves the game's fonts and its count of sprite records as they were.
void DrawText(char* screen, int row, const char* text, bool big, uint8_t colour) {
  static SolidFont early_std, early_tiny;
  SolidFont* font = big ? &StdFont : &TinyFont;
  if (!font->head) {
    SolidFont* early = big ? &early_std : &early_tiny;
    static bool loaded = false;
    if (!loaded) {
      loaded = true;
      const int status = SprStatus;
      LoadSolidFont("std.fnt", &early_std);
      LoadSolidFont("tiny.fnt", &early_tiny);
      SprStatus = status;
    }
    font = early;
  }
  if (!font->head) return;
  const int length = static_cast<int>(std::strlen(text));
  OutSolidText(160 - (length / 2) * (font->width + 1), row, text, font, static_cast<char>(colour), screen);
}

// The settings that made this a net game, which the game alone starts without.
const char* const kNetGameSettings[] = {"VUMO_HOST",     "VUMO_JOIN",    "VUMO_WATCH", "VUMO_RELAY",
                                        "VUMO_NET_FLIP", "VUMO_NET_END", "VUMO_RECORD"};

// A net game the other side or the connection ended: the program starts again as a game
// on this computer, at its menus, with this side's own settings; the net game's recording
// stays as it was written. (A fresh start: nothing of the net game's machine goes on.)
[[noreturn]] void BackToMenus(const std::string& why) {
  RemovePrivateDir();
  for (const char* name : kNetGameSettings) unsetenv(name);
  setenv(kNoticeSetting, why.c_str(), 1);  // said again over the menus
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
  pc::NetGame game;
  for (const char* f : kDataFiles) game.data_files.push_back(f);
  game.settings_file = kConfigFile;
  game.use_settings = &UseHostSettings;
  game.at_end = &RemovePrivateDir;  // also when the game's exit status skips the exit handlers
  if (BackToMenusAtEnd(headless)) game.back_to_menus = &BackToMenus;
  game.draw_text = &DrawText;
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
  } else if (const char* why = std::getenv(kNoticeSetting)) {
    // Back from a net game: why it ended stays over the menus a few seconds (printable
    // words only, and not too many of them).
    std::string text(why, std::min(std::strlen(why), kNoticeMax));
    for (char& c : text)
      if (c < ' ' || c > '~') c = ' ';
    unsetenv(kNoticeSetting);
    host = pc::CreateNoticeHost(std::move(host), &DrawText, "Net game over", text);
  }
  pc::Machine::PowerOn(std::move(host));
}
