// The palette entries whose roles the game's code fixes; the palette file gives them their
// colours. Everything the code draws names its colour here.
// Depends on: nothing. Owns: no globals.
#pragma once

constexpr unsigned char kBlack = 0;             // erases the scores and health bars; the menus' ground
constexpr unsigned char kMenuHighlight = 55;    // the menu line under the highlight
constexpr unsigned char kMenuText = 60;         // the other menu lines; the scores' digit-group marks
constexpr unsigned char kMenuWarning = 65;      // the menus' Sound Blaster warning
constexpr unsigned char kHelpPage = 12;         // the help pages' ground
constexpr unsigned char kHelpBody = 57;         // the help pages' text
constexpr unsigned char kHelpNote = 55;         // their sub-headings and notes
constexpr unsigned char kHelpHeading = 126;     // their headings
constexpr unsigned char kHelpTitle = 143;       // the first of the title's three copies' colours
constexpr unsigned char kBorderColor = 64;      // the playfield's frame
constexpr unsigned char kPlayfieldColor = 70;   // the playfield's background, which moving pictures erase to
constexpr unsigned char kPromptColor = 235;     // the pause and cancel texts
constexpr unsigned char kMultiBallColor = 236;  // the first of the multi-ball's four colours
constexpr int kColoursEach = 4;                 // palette entries of one player or one match ball
constexpr unsigned char kPlayerColor[2] = {240, 244};  // the first of each player's four entries
constexpr unsigned char kBallColor[2] = {248, 252};    // the first of each match ball's four entries
