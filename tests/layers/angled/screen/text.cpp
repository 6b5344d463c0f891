// A screen file that reaches up into the match through the include path: the layer check
// must refuse it.
#include <game/state.h>
