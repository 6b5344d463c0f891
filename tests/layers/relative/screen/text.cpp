// A screen file that reaches up into the match from beside itself: the layer check must
// refuse it.
#include "../game/state.h"
