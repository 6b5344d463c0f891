// A screen file that reaches up into the match: the layer check must refuse it.
#include "game/state.h"
