// The DOS, BIOS and run-time library calls of dos.h, on the machine.
// Depends on: dos.h, machine.h. Owns: SegA000, and the state of rand().
#include "platform/dos.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/machine.h"

using pc::Machine;

// Passes the game's PC calls on to the single machine that Machine::Get returns. Port, vector and
// video calls forward directly, while calls that poll, print or enable interrupts also run
// SafePoint, and getch idles in HaltCpu until a key is pending. Console text is buffered by Write,
// so the keyboard calls flush it first.
char* const SegA000 = pc::video_memory;

uint8_t inp(uint16_t port) { return Machine::Get().In(port); }
void outp(uint16_t port, uint8_t value) { Machine::Get().Out(port, value); }

uint16_t inpw(uint16_t port) {
  Machine& m = Machine::Get();
  uint8_t lo = m.In(port);
  uint8_t hi = m.In(static_cast<uint16_t>(port + 1));
  return static_cast<uint16_t>(hi << 8 | lo);
}

void outpw(uint16_t port, uint16_t value) {
  Machine& m = Machine::Get();
  m.Out(port, static_cast<uint8_t>(value & 0xFF));
  m.Out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

InterruptHandler getvect(int vector) { return Machine::Get().vector(vector); }
void setvect(int vector, InterruptHandler handler) { Machine::Get().set_vector(vector, handler); }
void chain_intr(InterruptHandler handler) { Machine::Get().Chain(handler); }
void disable() { Machine::Get().set_interrupts(false); }

void enable() {
  Machine& m = Machine::Get();
  m.set_interrupts(true);
  // Must follow set_interrupts(true): interrupts that came due while they were disabled are
  // delivered here.
  m.SafePoint();
}

void Halt() { Machine::Get().HaltCpu(); }
void SetVideoMode(int mode) { Machine::Get().SetVideoMode(mode); }

uint32_t biostime() {
  Machine& m = Machine::Get();
  // Runs before the count is read, so a timer interrupt already due is included in the result.
  m.SafePoint();
  return m.bios.ticks();
}

void sound(unsigned frequency) {
  if (frequency == 0) {
    nosound();
    return;
  }
  // As the run-time library did it: channel 2 in mode 3 at 1193181 / f, then the gate.
  unsigned divisor = 1193181u / frequency;
  // Frequencies of 18 Hz and below give a divisor too large for 16 bits; those above 1193181 Hz
  // give 0, raised to 1 on the next line.
  if (divisor > 0xFFFF) divisor = 0xFFFF;
  if (divisor == 0) divisor = 1;
  outp(0x43, 0xB6);
  // The control word announces low byte, then high byte, so this order matters. For 440 Hz the
  // divisor is 2711 (0x0A97): 0x97 goes out first, then 0x0A.
  outp(0x42, static_cast<uint8_t>(divisor & 0xFF));
  outp(0x42, static_cast<uint8_t>(divisor >> 8));
  // Sets only the two speaker bits and writes the port's other bits back as read.
  outp(0x61, static_cast<uint8_t>(inp(0x61) | 3));
}

void nosound() { outp(0x61, static_cast<uint8_t>(inp(0x61) & ~3)); }

int kbhit() {
  Machine& m = Machine::Get();
  m.console.Flush();
  m.SafePoint();
  return m.bios.HasPending() ? 1 : 0;
}

int getch() {
  Machine& m = Machine::Get();
  // Shows a buffered prompt before the wait for its answer begins.
  m.console.Flush();
  while (!m.bios.HasPending()) m.HaltCpu();
  return m.bios.Get();
}

bool ConsoleCanAnswer() { return isatty(STDIN_FILENO) == 1 || Machine::Get().host().brings_keys(); }

void putch(int c) {
  Machine& m = Machine::Get();
  char b = static_cast<char>(c);
  m.console.Write(&b, 1);
  m.SafePoint();
}

void cputs(const char* text) {
  Machine& m = Machine::Get();
  m.console.Write(text, std::strlen(text));
  m.SafePoint();
}

int cprintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list copy;
  va_copy(copy, ap);
  // The first pass only measures the text. It consumes its argument list, hence the copy; ap stays
  // fresh for the second pass.
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) {
    va_end(ap);
    return n;
  }
  // One byte more than n, for the NUL that vsnprintf adds; only n bytes go to the console.
  std::vector<char> buf(static_cast<size_t>(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), format, ap);
  va_end(ap);
  Machine& m = Machine::Get();
  m.console.Write(buf.data(), static_cast<size_t>(n));
  m.SafePoint();
  return n;
}

int hostnote(char* text, int size) {
  std::string line;
  // The buffer is checked before TakeNote, so a call with no room for text does not take a line.
  if (!text || size < 1 || !Machine::Get().host().TakeNote(&line)) return 0;
  // A longer line is cut to leave room for the NUL, and its tail is lost.
  const size_t n = std::min(line.size(), static_cast<size_t>(size - 1));
  std::memcpy(text, line.data(), n);
  text[n] = '\0';
  return static_cast<int>(n);
}

void ctrlbrk(void (*handler)()) { Machine::Get().set_break_handler(handler); }

namespace {
uint32_t g_rand_next = 1;  // the generator's state; 1 until srand, as in the C library
}

// Under the C library's declarations (dos.h): glibc's say noexcept, Emscripten's say nothing,
// and a definition that says nothing takes what the library said.
int rand() {
  // Unsigned arithmetic wraps modulo 2^32 by definition. From state 1 the next state is
  // 1103527590, and rand returns 16838.
  g_rand_next = g_rand_next * 1103515245u + 12345u;
  return static_cast<int>((g_rand_next / 65536u) % 32768u);
}

void srand(unsigned seed) { g_rand_next = seed; }
