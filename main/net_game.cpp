// The game's side of a net game, for the program (machine_setup.cpp) and the page
// (machine_setup_browser.cpp): see net_game.h.
// Depends on: net_game.h, frontend/config.h (the settings file), screen/fonts.h (the
// notices' letters), platform/net/notice.h, POSIX mkdtemp, open. Owns: the joining side's
// private folder for the host's settings file (g_private_dir).
#include "main/net_game.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/config.h"
#include "platform/net/notice.h"
#include "screen/fonts.h"

namespace {

// The data files both sides of a net game must have alike.
const char* const kDataFiles[] = {"vumo.pal", "vumo.spr", "vumo!.snd", "std.fnt", "tiny.fnt"};
constexpr size_t kNoticeMax = 200;  // VUMO_NET_NOTICE's words, at most

std::string g_private_dir;      // the joining side's folder for the host's settings, or ""
std::string g_private_settings; // the settings file in it

[[noreturn]] void Refuse(const std::string& line) {
  std::fprintf(stderr, "vumo: %s\n", line.c_str());
  std::exit(2);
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

}  // namespace

pc::NetGame ThisNetGame() {
  pc::NetGame game;
  for (const char* f : kDataFiles) game.data_files.push_back(f);
  game.settings_file = kConfigFile;
  game.use_settings = &UseHostSettings;
  game.at_end = &RemovePrivateDir;  // also when the game's exit status skips the exit handlers
  game.draw_text = &DrawText;
  return game;
}

std::unique_ptr<pc::Host> WithNetGameOverNotice(std::unique_ptr<pc::Host> host) {
  const char* why = std::getenv(kNetNoticeSetting);
  if (!why) return host;
  // Back from a net game: why it ended stays over the menus a few seconds (printable
  // words only, and not too many of them).
  std::string text(why, std::min(std::strlen(why), kNoticeMax));
  for (char& c : text)
    if (c < ' ' || c > '~') c = ' ';
  unsetenv(kNetNoticeSetting);
  return pc::CreateNoticeHost(std::move(host), &DrawText, "Net game over", text);
}
