// The menus, where every match is started from: the main menu, the new-game menu with each
// side's player, and the options menu with the sound output, its detection and its test.
// They draw with the small font straight onto the display and read keys through the console.
// Depends on: base/types.h. Owns: currentButton, oldButton, over, selectionOver, path, str, str2.
#pragma once

#include "base/types.h"

constexpr int kMenuLines = 4;        // lines of every menu
constexpr int kMenuTextBytes = 90;   // capacity of str and str2

// A menu's drawing: its four lines in col, then line which again in col2.
typedef void (*MenuDrawer)(int which, int col, int col2);

extern signed char currentButton;  // the highlighted line, 1 to 4
extern signed char oldButton;      // set on entry; nothing reads it
extern boolean over;               // "PLAY" was chosen
extern boolean selectionOver;      // the submenu is left
extern const char* path;           // the value of "BLASTER", or null
extern char str[kMenuTextBytes];   // the sound output's line, player 1's line
extern char str2[kMenuTextBytes];  // player 2's line

void DoMenus();
//   runs the menus until a match is to start, then hands over: the game's keyboard handler
//   installed, the console drained, the palette snapshot taken, faded to black, the display
//   cleared. "EXIT" ends the program and never returns
int CheckSelection(int MaxButtons, MenuDrawer DrawOptions);
//   moves the highlight with cursor up and down (and H and P, their codes), wrapping over
//   lines 1 to MaxButtons; Enter removes the menu and returns the chosen line
void DrawMainMenu();
//   the display cleared, the main menu's lines and its two notices
void DrawMainMenuOptions(int which, int col, int col2);
//   "NEW GAME", "OPTIONS", "HELP", "EXIT"
void DrawNewGameOptions(int which, int col, int col2);
//   "PLAY", both players' settings, "CANCEL", centred
void DrawOptionOptions(int which, int col, int col2);
//   the sound output, "AUTO-DETECT", "TEST SOUND", "DONE", centred

// The submenus and their choices, as DoMenus runs them.
void RunNewGameMenu();
//   the new-game menu until "PLAY" (over) or "CANCEL"
void RunOptionsMenu();
//   the options menu until "DONE" lets it go
void AdvancePlayer(int which);
//   Player[which] one step along HUMAN, EASY, OKAY, HARD, HUMAN
void NextSoundOutput();
//   the sound output one step along NO SOUND, PC SPEAKER, SOUND BLASTER 210H .. 260H, each
//   port probed
void AutoDetect();
//   the Sound Blaster from "BLASTER", or the first port of 210H .. 260H that answers
void TestSound();
//   effect 13 on the card at SB_Port when it answers, then the question and a key
void OptionsDone();
//   leaves the options, unless a silent Sound Blaster is selected: then no sound, a warning
const char* PlayerSetting(int which);
//   "HUMAN", "COMPUTER - EASY", ... for Player[which]; "COMPUTER - ?" for a computer of a
//   level outside the three, "?" for an ai that is neither True nor False
