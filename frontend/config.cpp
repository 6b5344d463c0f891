// The configuration record.
// Depends on: config.h. Owns: OrvoConfig.
#include "frontend/config.h"

OrvoConfigStruct OrvoConfig;
