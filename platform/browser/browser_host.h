// The browser front end: the machine in a web page, built with Emscripten. The picture goes
// onto the page's canvas, the sound through WebAudio, the keys come from the page; Halt gives
// control back to the page (Asyncify) and the clock follows the browser's monotonic clock.
// The page (vumo_page.js) sets its settings in the environment from its address:
// VUMO_REPLAY (a recording written into the page's files: replayed in real time, with its
// sound)
// and VUMO_SHOTS (machine times in ms, comma-separated, at which the replay hands the page
// its pictures); VUMO_MACHINE_CLOCK=1 (the tests' address's clock=machine) runs the machine
// on its own clock, as fast as it can, as the headless program does (its settings are then
// kept only as the page hides or closes).
// Depends on: platform/host.h (no Emscripten header, so the program's choice of front end
// can include it). Owns: no globals.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host.h"
#include "platform/kbc.h"

namespace pc {

constexpr const char* kBrowserDataDir = "/data";    // the packed data files; the game runs here
constexpr const char* kBrowserStoreDir = "/store";  // the page's persistent storage (IndexedDB)
constexpr const char* kBrowserKeptFile = "vumo!.cfg";  // the file of the game's folder kept there
constexpr const char* kBrowserRecording = "/run.rec";  // the run's recording, as it goes (none in a replay)

using SettingsBytes = std::string (*)();  // the settings file's bytes as the game would write them now
using HumanSides = int (*)();  // the sides a human plays: 1 the left, 2 the right, 3 both
// The keys (at most max_keys into keys, their count returned) that a tap at picture position
// x, y stands for in the menus, given the picture's pixels; 0 for none.
using TapKeys = int (*)(const uint8_t* picture, int x, int y, KeyCode* keys, int max_keys);

std::unique_ptr<Host> CreateBrowserHost(SettingsBytes settings_now, HumanSides human_sides, TapKeys tap_keys);
//   the front end of the page, in the game's folder with its settings file put back from the
//   persistent storage; from the game's first picture on (its settings read by then) it
//   writes settings_now() as that file whenever they change, and when the page hides or
//   closes; in a match the page's touch controls are those of human_sides(); in the menus a
//   tap on the picture presses the keys tap_keys gives, one after the other; a setting that
//   does not parse is one line on the console and exit 2

}  // namespace pc
