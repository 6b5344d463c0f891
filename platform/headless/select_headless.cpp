// The front end of tests and tools: always headless, so they never link SDL.
// Depends on: headless_host.h. Owns: no globals.
#include "platform/headless/headless_host.h"

namespace pc {

std::unique_ptr<Host> CreateHost() { return CreateHeadlessHost(); }

}  // namespace pc
