// The game's basic types: `real`, a 4-byte float for positions and speeds, and `boolean`,
// a one-byte enumeration that holds only True or False.
// Depends on: nothing. Owns: no globals.
#pragma once

#include <cstdint>

typedef float real;
static_assert(sizeof(real) == 4, "real is a 4-byte float");

enum boolean : uint8_t { False = 0, True = 1 };
static_assert(sizeof(boolean) == 1, "boolean is one byte");
