// The net game's words in the window, over the game's picture in the game's own letters:
// waiting for the other player, why a net game ended; the same words on a picture of their
// own where the machine has none to show (connecting, catching up); and a front end that
// shows such words over the first seconds of a game alone that a net game went back to.
// Depends on: platform/host.h, platform/machine.h (in the .cpp). Owns: no globals.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/host.h"

namespace pc {

using DrawText = std::function<void(char* screen, int row, const char* text, bool big, uint8_t colour)>;
//   a line of text centred on row of a 320 x 200 picture, in the game's big or small font

bool ShowNotice(Machine& m, Host& shown_by, const DrawText& draw, const std::string& title, const std::string& text);
//   the title and the text, in capitals, in a band across the middle of the picture, shown
//   by shown_by's Present; the picture is given back at once, so the machine's state is
//   untouched. False when nothing would show (not the game's graphics mode, a palette
//   faded out, no letters)
bool ShowStillNotice(Host& shown_by, const DrawText& draw, const std::string& title, const std::string& text);
//   the same band on a black picture of its own, in white, shown by shown_by's ShowStill
//   (before the machine is built, or instead of the machine's picture); the machine is
//   not touched. True when the player closed the window (ShowStill's answer); nothing is
//   shown without letters
std::unique_ptr<Host> CreateNoticeHost(std::unique_ptr<Host> inner, DrawText draw, std::string title, std::string text);
//   inner, with the title and the text over what it shows for its first kNoticeSeconds
//   of picture (on the real clock; headless, inner as it is)

constexpr int kNoticeSeconds = 6;

}  // namespace pc
