// The game's keyboard handler and its key table.
// Depends on: keyboard.h, platform/dos.h. Owns: keys, KeyPressed, KeyAddr, OldInt0x9.
#include "input/keyboard.h"

volatile char keys[kKeyCodes];
volatile char KeyPressed = 0;
volatile char* const KeyAddr = keys;
InterruptHandler OldInt0x9 = nullptr;

namespace {
constexpr int kKeyboardVector = 9;
constexpr uint16_t kKeyboardData = 0x60;
bool g_installed = false;  // installing twice would save the game's own handler as the system's
}  // namespace

void Kbd_Rtn() {
  unsigned char b = inp(kKeyboardData);
  // Set 1: a code below 0x80 goes down, code + 0x80 goes up. The 0xE0 prefix of the
  // extended keys reads as code 0x60 going up, so the grey arrows land on the keypad's.
  if (b < 0x80) {
    KeyAddr[b] = 1;
    KeyPressed = 1;
  } else {
    KeyAddr[b - 0x80] = 0;
    KeyPressed = 0;
  }
  outp(0x20, 0x20);
}

void InitKbd() {
  if (g_installed) return;
  for (int i = 0; i < kKeyCodes; ++i) keys[i] = 0;
  OldInt0x9 = getvect(kKeyboardVector);
  setvect(kKeyboardVector, &Kbd_Rtn);
  g_installed = true;
}

void KillKbd() {
  if (!g_installed) return;
  setvect(kKeyboardVector, OldInt0x9);
  g_installed = false;
}

void WaitKbdRelease() {
  while (KeyPressed != 0) Halt();
}

void WaitKbdHit() {
  while (KeyPressed != 1) Halt();
}
