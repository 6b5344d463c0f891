// The key profile, which the game includes: it must bring nothing of the machine along.
#pragma once

#include "platform/clock.h"
