// The headless front end, for tests and tools: no window and no sound device. A virtual
// clock (or, for benchmarks, the real one), keys from a script or a recording, screenshots
// as PNG files and the sound as a WAV file in a capture folder.
// Settings from the environment: VUMO_SCRIPT, VUMO_REPLAY, VUMO_CAPTURE, VUMO_BIOS_TICKS,
// VUMO_REALTIME.
// Depends on: host.h, machine.h, recording.h, headless/script.h. Owns: no globals.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/headless/script.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/recording.h"

namespace pc {

// What a headless run is given.
struct HeadlessSettings {
  bool real_clock = false;                                 // VUMO_REALTIME=1: paced like the PC
  uint32_t bios_ticks = MachineConfig::kHeadlessBiosTicks; // VUMO_BIOS_TICKS, or the fixed start
  bool bios_ticks_set = false;                             // VUMO_BIOS_TICKS was given
  bool has_script = false;
  Script script;                                           // VUMO_SCRIPT, parsed
  bool has_replay = false;
  Recording replay;                                        // VUMO_REPLAY, read
  bool capture_set = false;                                // VUMO_CAPTURE given: WAV capture too
  std::string capture_dir;                                 // where files go ("" : the current folder)
};

// Reads the settings from the environment, the script and the recording included; false
// with the message in *error (a script's: "file:line: what is wrong").
bool HeadlessSettingsFromEnvironment(HeadlessSettings* settings, std::string* error);
// A headless front end with these settings; null with the message in *error when the
// capture folder cannot be written.
std::unique_ptr<Host> CreateHeadlessHost(const HeadlessSettings& settings, std::string* error);
// A headless front end from the environment; on a bad setting prints one line on stderr
// and exits with status 2, before the program starts. SIGINT and SIGTERM then end the
// program through its break path, with the sound capture and the recording finished.
std::unique_ptr<Host> CreateHeadlessHost();

}  // namespace pc
