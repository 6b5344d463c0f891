// Included before every file of the page's build. The game's rand and srand (platform/dos.h:
// the DOS compiler's generator, which replaces the C library's) are declared noexcept, as
// glibc declares its own; Emscripten's C library declares them without, which C++ refuses.
// Its declarations are read here under other names, so dos.h's are the first and only ones
// of rand and srand (nothing of the game calls std::rand).
// Depends on: nothing. Owns: no globals.
#pragma once

#ifdef __cplusplus
#define rand vumo_libc_rand
#define srand vumo_libc_srand
#include <stdlib.h>
#include <cstdlib>
#undef rand
#undef srand
#endif
