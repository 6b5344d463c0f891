// The choice of front end, and the machine powered on with it.
// Depends on: machine_setup.h, platform/machine.h, platform/sdl/sdl_host.h,
// platform/headless/headless_host.h. Owns: no globals.
#include "main/machine_setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "platform/sdl/sdl_host.h"

namespace {

bool Headless() {
  if (const char* v = std::getenv("VUMO_HEADLESS"); v && *v) {
    if (std::strcmp(v, "1") == 0) return true;
    if (std::strcmp(v, "0") != 0) {
      std::fprintf(stderr, "vumo: VUMO_HEADLESS=%s: not 0 or 1\n", v);
      std::exit(2);
    }
  }
  return std::getenv("VUMO_SCRIPT") || std::getenv("VUMO_REPLAY");
}

}  // namespace

void BuildMachine() { pc::Machine::PowerOn(Headless() ? pc::CreateHeadlessHost() : pc::CreateSdlHost()); }
