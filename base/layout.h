// The sizes every layer of the game shares: the 320 x 200 picture of mode 13h, its middle,
// and the looks of the brick field.
// Depends on: nothing. Owns: no globals.
#pragma once

constexpr int kScreenWidth = 320;   // pixels of a row, and bytes: one byte a pixel
constexpr int kScreenHeight = 200;  // rows of the picture
constexpr int kMiddleX = 160;       // the middle of the screen: which half of the field a ball is on
constexpr int kMiddleY = 100;
constexpr int kBrickLooks = 6;      // "BRICK 1" and the five entries after it
