// The game's choice of front end: headless for scripted, replayed or explicitly headless
// runs (VUMO_HEADLESS=1, VUMO_SCRIPT or VUMO_REPLAY set), the SDL window otherwise.
// Depends on: host.h, sdl/sdl_host.h, headless/headless_host.h. Owns: no globals.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/host.h"
#include "platform/sdl/sdl_host.h"

#if __has_include("platform/headless/headless_host.h")
#include "platform/headless/headless_host.h"
#else
namespace pc {
std::unique_ptr<Host> CreateHeadlessHost();
}  // namespace pc
#endif

namespace pc {

std::unique_ptr<Host> CreateHost() {
  bool headless = false;
  if (const char* v = std::getenv("VUMO_HEADLESS"); v && *v) {
    if (std::strcmp(v, "1") == 0) {
      headless = true;
    } else if (std::strcmp(v, "0") != 0) {
      std::fprintf(stderr, "vumo: VUMO_HEADLESS=%s: not 0 or 1\n", v);
      std::exit(2);
    }
  }
  if (std::getenv("VUMO_SCRIPT") || std::getenv("VUMO_REPLAY")) headless = true;
  return headless ? CreateHeadlessHost() : CreateSdlHost();
}

}  // namespace pc
