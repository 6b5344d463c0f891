// A shared fact of the game's that includes SDL: the SDL check must refuse it.
#pragma once

#include <SDL.h>
