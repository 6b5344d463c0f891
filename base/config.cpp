// The configuration record in memory.
// Depends on: config.h. Owns: OrvoConfig.
#include "base/config.h"

OrvoConfigStruct OrvoConfig;
