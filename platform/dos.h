// The game's view of the PC: the DOS, BIOS and run-time library calls it makes, and
// nothing else. Every call is a safe point: interrupts that are due are delivered in it.
// Depends on: interrupt.h (the handler type); the machine (machine.h) stands behind it.
// Owns: no globals of the game's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>  // rand and srand, as declared by the C library (see below)

#include "platform/interrupt.h"

// Port I/O. Each 8-bit access takes one ISA bus cycle of machine time.
uint8_t inp(uint16_t port);
//   reads one byte from an I/O port; a port with no device reads 0xFF
void outp(uint16_t port, uint8_t value);
//   writes one byte to an I/O port; a port with no device ignores it
uint16_t inpw(uint16_t port);
//   16-bit read on the 8-bit bus: low byte from port, high byte from port + 1
void outpw(uint16_t port, uint16_t value);
//   16-bit write on the 8-bit bus: low byte to port, high byte to port + 1

// Interrupt vectors (DOS int 21h functions 35h and 25h).
InterruptHandler getvect(int vector);
//   the handler installed on vector 0..255; vectors 8 and 9 start with the system's own
void setvect(int vector, InterruptHandler handler);
//   installs handler on vector; a null handler is refused (the vector is left as it was)
void chain_intr(InterruptHandler handler);
//   calls handler as if by an interrupt from inside a handler; it acknowledges by itself
void disable();
//   cli: no interrupt is delivered until enable()
void enable();
//   sti
void Halt();
//   hlt: delivers the next due interrupt, waiting (or, on the virtual clock, jumping) until one is due

// Video BIOS (int 10h).
void SetVideoMode(int mode);
//   0x13: 320 x 200 x 256, memory cleared, default palette; 3: 80 x 25 text. Others are ignored
extern char* const SegA000;
//   the 64 KiB display window at 0xA0000; in mode 13h its first 64000 bytes are the picture
constexpr uint32_t kVideoWindowSize = 65536;  // bytes behind SegA000

// BIOS time of day (int 1Ah, AH = 0).
uint32_t biostime();
//   ticks since midnight, about 18.2065 a second, kept by the system's timer handler

// PC speaker (run-time library: timer channel 2 and port 0x61).
void sound(unsigned frequency);
//   starts a square wave of frequency Hz until nosound(); 0 stops it
void nosound();
//   stops the speaker

// Console (DOS and conio).
int kbhit();
//   non-zero when the BIOS keyboard buffer holds a key
int getch();
//   the next key without echo, waiting for one: ASCII, or 0 / 0xE0 and then the scan code
void putch(int c);
//   writes one CP437 character to the console
void cputs(const char* text);
//   writes a CP437 string to the console
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
//   formatted console output; returns the number of bytes written
bool ConsoleCanAnswer();
//   true when a key can come for getch before any window opens: standard input is a
//   terminal, or the front end brings keys of its own (a key script, a replay)

// Files (the run-time library's fopen over DOS's int 21h), as the game's folder may hold
// anything in their place: a link, a FIFO, a folder.
std::FILE* OpenGameFile(const char* name);
//   fopen(name, "rb") of a regular file; a FIFO or a device is refused without waiting on
//   it. Null when it cannot be opened, errno set (ENOENT: there is none) and FileError() why
bool SaveGameFile(const char* name, const void* bytes, size_t size);
//   name replaced whole by these bytes: a new file beside it, flushed to the disk and renamed
//   over it, never through a link; false (errno and FileError() say why) leaves name as it was
const char* FileError();
//   "file: reason" for the last OpenGameFile or SaveGameFile that failed, naming the file at
//   fault ("vumo!.cfg: Permission denied", "std.fnt: not a regular file")

// The front end's word to the player, for the game to show (a line of the window's key file
// that it did not take). Not a safe point: it reads no device.
int hostnote(char* text, int size);
//   copies the next waiting line into text (at most size - 1 bytes, then a NUL) and drops
//   it; returns its length, 0 when none waits (or size < 1)

// Ctrl+C, Ctrl+Break or a closed window: the handler runs at the next safe point and
// is expected to end the program; without one the machine returns to text mode and exits 0.
void ctrlbrk(void (*handler)());
//   sets the break handler (null: the machine's own)

// The C library's generator as DOS compilers shipped it: rand() in 0..32767. dos.cpp defines
// rand and srand, which replace the host C library's for the whole program, under the C
// library's own declarations (<cstdlib>, with whatever exception specification it gives):
//   int rand();                next = next * 1103515245 + 12345 (mod 2^32);
//                              returns (next / 65536) mod 32768
//   void srand(unsigned seed); next = seed
constexpr int kDosRandMax = 32767;  // largest value rand() returns
