// The choice of front end, and the machine powered on with it.
// Depends on: machine_setup.h, platform/machine.h, platform/settings.h,
// platform/sdl/sdl_host.h, platform/headless/headless_host.h. Owns: no globals.
#include "main/machine_setup.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "platform/settings.h"
#include "platform/sdl/sdl_host.h"

namespace {

// VUMO_HEADLESS=1, or a script or a recording to play; VUMO_HEADLESS=0 is the default.
bool Headless() {
  bool headless = false;
  std::string error;
  if (!pc::FlagSetting("VUMO_HEADLESS", &headless, &error)) {
    std::fprintf(stderr, "vumo: %s\n", error.c_str());
    std::exit(2);
  }
  return headless || pc::SettingGiven("VUMO_SCRIPT") || pc::SettingGiven("VUMO_REPLAY");
}

}  // namespace

void BuildMachine() { pc::Machine::PowerOn(Headless() ? pc::CreateHeadlessHost() : pc::CreateSdlHost()); }
