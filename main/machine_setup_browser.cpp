// The browser build's choice of front end (BuildMachine of machine_setup.h): the page's,
// always, which keeps the settings as the menus change them (web players reload and close
// tabs rather than leave through EXIT) and shows touch controls only for the human players; the native program's choice is machine_setup.cpp.
// A net game through the relay when the page's address asks for one (VUMO_HOST or
// VUMO_JOIN with VUMO_RELAY, set by the page): its settings are the host's and the page keeps
// none of them but what the game itself writes; an end this side did not choose opens the
// page alone again, saying why over the menus.
// A tap on a menu line highlights it and chooses it: the keys a player would press.
// Depends on: machine_setup.h, base/colours.h, frontend/config.h, frontend/menus.h
// (kMenuLines), game/state.h (Player), main/net_game.h, platform/machine.h,
// platform/browser/browser_host.h, platform/browser/page_net.h, platform/net/net_host.h.
// Owns: no globals.
#include "main/machine_setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/colours.h"
#include "frontend/config.h"
#include "frontend/menus.h"
#include "game/state.h"
#include "main/net_game.h"
#include "platform/browser/browser_host.h"
#include "platform/browser/page_net.h"
#include "platform/machine.h"
#include "platform/net/net_host.h"

namespace {

// The settings file's 20 bytes as EXIT would write them now.
std::string SettingsNow() {
  const OrvoConfigStruct r = SettingsRecord();
  std::string bytes(sizeof r, '\0');
  std::memcpy(bytes.data(), &r, sizeof r);
  return bytes;
}

// The sides a human plays, for the page's touch controls in a match.
int HumanSides() { return (Player[0].ai ? 0 : 1) | (Player[1].ai ? 0 : 2); }

constexpr int kFirstMenuRow = 140;  // every menu's lines lie below this row of the picture
constexpr int kTapReach = 3;        // a tap this many rows off a line still takes it
constexpr pc::KeyCode kCursorDown = pc::kExtended | 0x50, kEnter = 0x1C;

// The keys that take the menu on the picture to the line at picture row y and choose it:
// cursor down as often as it takes from the highlighted line (the menus wrap), then Enter.
// The menu's lines are the bands of rows in the menus' colours; none when the picture shows
// no menu of kMenuLines lines, or the tap is on none of them.
int MenuTap(const uint8_t* picture, int x, int y, pc::KeyCode* keys, int max_keys) {
  (void)x;  // a tap anywhere along a line takes it
  int band_start[kMenuLines], band_end[kMenuLines], bands = 0, highlighted = -1;
  bool in_band = false;
  for (int r = kFirstMenuRow; r <= pc::kScreenHeight; ++r) {
    bool text = false, high = false;
    for (int c = 0; r < pc::kScreenHeight && c < pc::kScreenWidth; ++c) {
      const uint8_t p = picture[r * pc::kScreenWidth + c];
      text = text || p == kMenuText || p == kMenuHighlight;
      high = high || p == kMenuHighlight;
    }
    if (text && !in_band) {
      if (bands == kMenuLines) return 0;
      band_start[bands++] = r;
    }
    if (!text && in_band) band_end[bands - 1] = r;
    if (high) highlighted = bands - 1;
    in_band = text;
  }
  if (bands != kMenuLines || highlighted < 0) return 0;
  for (int i = 0; i < kMenuLines; ++i) {
    if (y < band_start[i] - kTapReach || y >= band_end[i] + kTapReach) continue;
    const int downs = (i - highlighted + kMenuLines) % kMenuLines;
    if (downs + 1 > max_keys) return 0;
    for (int k = 0; k < downs; ++k) keys[k] = kCursorDown;
    keys[downs] = kEnter;
    return downs + 1;
  }
  return 0;
}

}  // namespace

void BuildMachine() {
  pc::NetSettings net;
  std::string error;
  if (!pc::NetSettingsFromEnvironment(&net, &error)) {
    std::fprintf(stderr, "vumo: %s\n", error.c_str());
    std::exit(2);
  }
  const bool net_game = net.host || net.join || net.watch;
  // In a net game the settings the menus change are the net game's, not this page's own.
  std::unique_ptr<pc::Host> host = pc::CreateBrowserHost(net_game ? nullptr : &SettingsNow, &HumanSides, &MenuTap);
  if (net_game) {
    pc::NetGame game = ThisNetGame();
    game.back_to_menus = [at_end = game.at_end](const std::string& why) {
      at_end();
      pc::PageNetBackToMenus(why);
    };
    host = pc::CreateNetHost(std::move(host), net, game);
  } else {
    host = WithNetGameOverNotice(std::move(host));
  }
  pc::Machine::PowerOn(std::move(host));
  if (net_game) pc::PageNetWatchTheEnd();
}
