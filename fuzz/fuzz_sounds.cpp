// Fuzz target: the sound effect loader.
// Depends on: sound/sound.h. Owns: no globals.
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "sound/sound.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (LoadSounds(WriteInput(data, size))) {
    for (int n = 0; n < TotalSounds; ++n) {
      if (!MonoWave[n].data || MonoWave[n].dataLength < 1) std::abort();
      volatile char last = MonoWave[n].data[MonoWave[n].dataLength - 1];
      (void)last;
    }
  }
  return 0;
}
