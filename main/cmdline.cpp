// The command line: a table of options, each the name of a VUMO_* setting; the help and
// the version; the game's own settings (the run's sound output, reduced flashing) read from
// the environment into the game's configuration.
// An option reaches its setting through the environment (setenv over what the environment
// gave), so that every setting keeps its one reader in the front end that uses it, the
// option wins over the environment, and a value is checked by the same parser as the
// setting's before anything starts.
// Depends on: cmdline.h, base/config.h (RunSoundType, ReduceFlashing), platform/settings.h,
// platform/sdl/sdl_host.h (the largest window scale), platform/net/net_host.h (a net game's
// address). Owns: no globals.
#include "main/cmdline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/config.h"
#include "platform/sdl/sdl_host.h"
#ifndef __EMSCRIPTEN__  // the page has no net game (no UDP)
#include "platform/net/link.h"
#include "platform/net/net_host.h"
#include "platform/net/relay_link.h"
#include "platform/net/relay_wire.h"
#endif
#include "platform/settings.h"

#ifndef VUMO_VERSION_TEXT
#define VUMO_VERSION_TEXT "(a build without the project's version)"  // the page: no command line
#endif

namespace {

constexpr const char* kHint = "(vumo --help lists the options)";
constexpr const char* kSoundWords[] = {"none", "speaker", "sb"};  // VUMO_SOUND, in this order:
constexpr char kSoundOfWord[] = {kSoundNone, kSoundSpeaker, kSoundBlaster};
constexpr int kSoundChoices = 3;

// A value as the setting's parser takes it; false with what it takes in *error.
using Check = bool (*)(const char* setting, std::string* error);

bool CheckScale(const char* setting, std::string* error) {
  int scale = 0;
  return pc::IntSetting(setting, 1, pc::kMaxWindowScale, &scale, error);
}

bool CheckFile(const char* setting, std::string* error) {
  std::string path;
  return pc::PathSetting(setting, &path, error);
}

#ifndef __EMSCRIPTEN__
bool CheckHost(const char* setting, std::string* error) {
  int port = 0;
  return pc::IntSetting(setting, 1, 65535, &port, error);
}

bool CheckJoin(const char* setting, std::string* error) {
  std::string host;
  uint16_t port = 0;
  return pc::JoinSetting(setting, &host, &port, error);
}

bool CheckRelay(const char* setting, std::string* error) {
  std::string host;
  uint16_t port = 0;
  return pc::net::RelaySetting(setting, &host, &port, error);
}
#endif

bool CheckSound(const char* setting, std::string* error) {
  int which = 0;
  return pc::ChoiceSetting(setting, kSoundWords, kSoundChoices, &which, error);
}

struct Option {
  const char* name;     // as typed, "--scale"
  const char* setting;  // the VUMO_* setting it gives
  const char* flag;     // the value it sets; null when it takes one of its own (with a check
                        // too: the value when none follows)
  const char* value;    // the value's name in the help
  Check check;          // the setting's parser, for an option that takes a value
  const char* help;
};

constexpr Option kOptions[] = {
    {"--fullscreen", "VUMO_FULLSCREEN", "1", "", nullptr, "start full screen"},
    {"--window", "VUMO_FULLSCREEN", "0", "", nullptr, "start in a window"},
    {"--scale", "VUMO_SCALE", nullptr, "N", CheckScale, "window N x 320 by N x 240, N from 1 to 16, default 3"},
    {"--headless", "VUMO_HEADLESS", "1", "", nullptr, "no window, virtual clock (tests and tools)"},
    {"--record", "VUMO_RECORD", nullptr, "FILE", CheckFile, "record the run's input to FILE"},
    {"--replay", "VUMO_REPLAY", nullptr, "FILE", CheckFile, "replay a recording, headless"},
    {"--sound", "VUMO_SOUND", nullptr, "OUT", CheckSound, "sound for this run: none, speaker or sb"},
    {"--reduce-flashing", "VUMO_REDUCE_FLASHING", "1", "", nullptr, "a fade for the white flash, no flicker"},
#ifndef __EMSCRIPTEN__
    {"--host", "VUMO_HOST", "7451", "[PORT]", CheckHost, "host a net game on UDP port PORT (7451)"},
    {"--join", "VUMO_JOIN", nullptr, "HOST[:PORT]", CheckJoin, "join the net game hosted at HOST (with --relay: the room code)"},
    {"--watch", "VUMO_WATCH", nullptr, "HOST[:PORT]", CheckJoin, "watch the net game hosted at HOST (with --relay: the room code)"},
    {"--relay", "VUMO_RELAY", nullptr, "ADDRESS", CheckRelay,
     "host, join or watch by a room code through the relay at ADDRESS (HOST[:PORT], port 7452)"},
#endif
};

void PrintHelp() {
  std::printf("Usage: vumo [OPTION]...\n");
  std::printf("VUMO! %s, the two-player paddle-and-ball game.\n\n", VUMO_VERSION_TEXT);
  for (const Option& o : kOptions) {
    const std::string name = std::string(o.name) + (*o.value ? " " : "") + o.value;
    const std::string setting = std::string(o.setting) + "=" + (o.flag && !o.check ? o.flag : o.value);
    std::printf("  %-19s %s (%s)\n", name.c_str(), o.help, setting.c_str());
  }
  std::printf("  %-19s %s\n", "--help", "this text");
  std::printf("  %-19s %s\n\n", "--version", "the game's version");
  std::printf("Each option is the same as its VUMO_* setting in the environment, and wins over it;\n");
  std::printf("man 6 vumo lists every setting. The game keeps its settings (players, sound) in\n");
  std::printf("vumo!.cfg and its keys in vumo-keys.txt, in the folder it runs in: for the installed\n");
  std::printf("game $XDG_DATA_HOME/vumo, else ~/.local/share/vumo. --sound leaves vumo!.cfg's own.\n");
}

#ifndef __EMSCRIPTEN__
static_assert(pc::net::kDefaultPort == 7451, "--host without a port takes the net game's own");
static_assert(relay::kDefaultPort == 7452, "--relay without a port takes the relay's own");
#endif

int Refuse(const std::string& what) {
  std::fprintf(stderr, "vumo: %s %s\n", what.c_str(), kHint);
  return 2;
}

// The option's value into its setting, checked by the setting's parser.
int Take(const Option& o, const std::string& value) {
  if (value.empty()) return Refuse(std::string(o.name) + ": no " + o.value + " given");
  setenv(o.setting, value.c_str(), 1);
  std::string error;
  if (o.check(o.setting, &error)) return kGoOn;
  // "VUMO_SCALE=0: takes ..." said of the option: "--scale 0: takes ...".
  const std::string prefix = std::string(o.setting) + "=" + value + ": ";
  if (error.compare(0, prefix.size(), prefix) == 0) error.erase(0, prefix.size());
  return Refuse(std::string(o.name) + " " + value + ": " + error);
}

// The game's settings, by the rule of every setting: a bad one is one line and exit code 2.
int TakeGameSettings() {
  std::string error;
  int sound = -1;
  if (!pc::ChoiceSetting("VUMO_SOUND", kSoundWords, kSoundChoices, &sound, &error)) {
    std::fprintf(stderr, "vumo: %s\n", error.c_str());
    return 2;
  }
  bool reduce = false;
  if (!pc::FlagSetting("VUMO_REDUCE_FLASHING", &reduce, &error)) {
    std::fprintf(stderr, "vumo: %s\n", error.c_str());
    return 2;
  }
  if (sound >= 0) RunSoundType = kSoundOfWord[sound];
  ReduceFlashing = reduce ? True : False;
  return kGoOn;
}

}  // namespace

int TakeCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintHelp();
      return 0;
    }
    if (arg == "--version") {
      std::printf("vumo %s\n", VUMO_VERSION_TEXT);
      return 0;
    }
    // "--scale 4" or "--scale=4".
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const Option* option = nullptr;
    for (const Option& o : kOptions)
      if (name == o.name) option = &o;
    if (!option) return Refuse(arg + ": " + (arg.compare(0, 1, "-") == 0 ? "no such option" : "not an option"));
    if (option->flag && !(option->check && (equals != std::string::npos ||
                                             (i + 1 < argc && argv[i + 1][0] != '-')))) {
      if (equals != std::string::npos) return Refuse(arg + ": " + name + " takes no value");
      setenv(option->setting, option->flag, 1);  // a flag, or an optional value not given
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < argc) {
      value = argv[++i];
    }
    if (int code = Take(*option, value); code != kGoOn) return code;
  }
  return TakeGameSettings();
}
