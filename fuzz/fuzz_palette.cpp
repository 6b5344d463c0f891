// Fuzz target: the palette loader, on the headless machine's colour registers.
// Depends on: screen/screen.h. Owns: no globals.
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "screen/screen.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UseHeadlessMachine();
  char result = LoadPal(WriteInput(data, size));
  if (result < 0 || result > 3) std::abort();
  return 0;
}
