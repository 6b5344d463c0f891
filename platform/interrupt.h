// What an interrupt vector holds: the handler the CPU calls for it. Shared by the game's
// view of the PC (dos.h) and the machine that delivers the interrupts (machine.h).
// Depends on: nothing. Owns: no globals.
#pragma once

// An interrupt handler, as installed on a vector. Runs with interrupts disabled.
using InterruptHandler = void (*)();
