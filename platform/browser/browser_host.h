// The browser front end: the machine in a web page, built with Emscripten. The picture goes
// onto the page's canvas, the sound through WebAudio, the keys come from the page; Halt gives
// control back to the page (Asyncify) and the clock follows the browser's monotonic clock.
// The page (vumo_page.js) sets its settings in the environment from its address:
// VUMO_REPLAY (a recording written into the page's files: replayed in real time, with its
// sound)
// and VUMO_SHOTS (machine times in ms, comma-separated, at which the replay hands the page
// its pictures).
// Depends on: platform/host.h (no Emscripten header, so the program's choice of front end
// can include it). Owns: no globals.
#pragma once

#include <memory>
#include <string>

#include "platform/host.h"

namespace pc {

constexpr const char* kBrowserDataDir = "/data";    // the packed data files; the game runs here
constexpr const char* kBrowserStoreDir = "/store";  // the page's persistent storage (IndexedDB)
constexpr const char* kBrowserKeptFile = "vumo!.cfg";  // the file of the game's folder kept there
constexpr const char* kBrowserRecording = "/run.rec";  // the run's recording, as it goes (none in a replay)

using SettingsBytes = std::string (*)();  // the settings file's bytes as the game would write them now

std::unique_ptr<Host> CreateBrowserHost(SettingsBytes settings_now);
//   the front end of the page, in the game's folder with its settings file put back from the
//   persistent storage; from the game's first picture on (its settings read by then) it
//   writes settings_now() as that file whenever they change, and when the page hides or
//   closes; a setting that does not parse is one line on the console and exit 2

}  // namespace pc
