// The keys the game reads, by their scan codes (set 1 make codes: the index of a key in the
// key table). The grey cursor keys send 0xE0 first and land on the keypad's codes.
// Depends on: nothing. Owns: no globals.
#pragma once

constexpr int kKeyEsc = 1;
constexpr int kKey1 = 2, kKey2 = 3;
constexpr int kKeyY = 21, kKeyO = 24, kKeyP = 25;
constexpr int kKeyCtrl = 29;
constexpr int kKeyA = 30, kKeyK = 37, kKeyL = 38, kKeySemicolon = 39;
constexpr int kKeyZ = 44, kKeyN = 49;
constexpr int kKeyCapsLock = 58;
constexpr int kKeyF1 = 59, kKeyF2 = 60, kKeyF3 = 61, kKeyF5 = 63, kKeyF6 = 64, kKeyF10 = 68;
constexpr int kKeyUp = 72, kKeyRight = 77, kKeyDown = 80;
constexpr int kKeyF11 = 87, kKeyF12 = 88;
