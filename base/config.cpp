// The configuration record in memory.
// Depends on: config.h. Owns: OrvoConfig, RunSoundType, ReduceFlashing.
#include "base/config.h"

OrvoConfigStruct OrvoConfig;
char RunSoundType = kSoundAsRecorded;
boolean ReduceFlashing = False;
