// Net play: one machine run on two computers, with one keyboard made of both players'. It
// wraps a front end (the window, or the headless one for tests) and gates the machine at
// its Polls: every input either side takes goes to both machines for a slot a little
// ahead (the input delay), and a machine does not pass a slot before it knows both sides'
// inputs up to it, so both take the same keys at the same Halts and play the same game.
// The host decides the start (BIOS clock, card, settings file); hashes of the machine's
// state are compared every kCheckSlots, and a difference ends the game on both sides,
// named. A watcher follows a hosted game from its start, also after it has begun: the host
// sends it every input both machines took (the recording so far, then live), and it plays
// them as fast as it can up to the present, then paced. Settings: VUMO_HOST=PORT (host,
// player 1), VUMO_JOIN=HOST[:PORT] (join, player 2), VUMO_WATCH=HOST[:PORT] (watch),
// VUMO_NET_FLIP=1 (a test switch: the first key-down from the other side is taken as a
// key-up, so that the game goes out of step on purpose).
// Exit statuses of a net game: 0 ended as the game ends; 4 out of step; 5 no connection,
// connection lost or the other side silent; 6 refused (version, data files, bad message).
// Where the game asks for it (NetGame::back_to_menus: the window's way) an end that this
// side's player did not choose goes back to the menus of a game alone instead.
// Depends on: platform/host.h. Owns: no globals.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/net/notice.h"

namespace pc {

constexpr int kNetOutOfStepStatus = 4;
constexpr int kNetLostStatus = 5;
constexpr int kNetRefusedStatus = 6;

struct NetSettings {
  bool host = false;          // VUMO_HOST given
  bool join = false;          // VUMO_JOIN given
  bool watch = false;         // VUMO_WATCH given: follow the game, never play
  uint16_t port = 0;          // the host's port
  std::string address;        // the host to join or watch (through a relay: the room's code)
  std::string relay;          // VUMO_RELAY given: through the relay at this host ...
  uint16_t relay_port = 0;    // ... and port
  bool flip_test = false;     // VUMO_NET_FLIP=1
};

// What the game tells net play about itself.
struct NetGame {
  std::vector<std::string> data_files;  // compared by hash with the other side's, by name
  std::string settings_file;            // the host's, sent to the joining side
  std::function<void(const std::string* bytes)> use_settings;
  //   on the joining side, before the machine is built: the host's settings file (null: none)
  std::function<void()> at_end;
  //   the program is ending (before any exit status of the net game's own is given)
  std::function<void(const std::string& why)> back_to_menus;
  //   the net game ended by the other side, the connection or a refusal (why): the program
  //   starts again as a game on this computer, at its menus, and does not come back here
  //   (null: the program ends with the exit status of the net game)
  DrawText draw_text;
  //   a line of text centred on row of a 320 x 200 picture, in the game's big or small font
  //   (the window's notices: waiting for the other side, why the game ended)
};

constexpr double kNetSlotMs = 2.5;            // the steps in which inputs are exchanged
constexpr double kNetFrameMs = 19.95;         // the game's frame: it reads its keys once in each
constexpr uint32_t kNetMinDelaySlots = 2;     // the input delay of a real-time net game: 5 ms ...
constexpr uint32_t kNetMaxDelaySlots = 80;    // ... to 200 ms
constexpr uint32_t kNetMaxBatchSlots = 8;     // a side says how far it is at least once a frame

struct NetDelay {
  uint32_t slots = kNetMinDelaySlots;  // an input taken in slot s goes into slot s + slots
  uint32_t batch = 1;                  // a side with no input sends once in this many slots
};

NetDelay NetInputDelay(uint32_t round_trip_ms, uint32_t variance_ms);
//   the input delay that lets an input reach the other side in time over a link of that
//   round trip and variance (ENet's smoothed figures), in the fewest of the game's frames
//   (1 at 30 ms, 3 at 100 ms), and the batch that the rest of those frames leaves: a side
//   that has nothing to say sends that seldom, and its word still comes in time
bool NetSettingsFromEnvironment(NetSettings* settings, std::string* error);
//   VUMO_HOST, VUMO_JOIN, VUMO_WATCH and VUMO_NET_FLIP; false with "NAME=value: takes ..." in *error
bool ParseJoinAddress(const std::string& text, std::string* host, uint16_t* port);
//   "HOST" or "HOST:PORT" (a name or IPv4 address, port 1 to 65535; the default port
//   without one); false when it is neither
bool JoinSetting(const char* name, std::string* host, uint16_t* port, std::string* error);
//   the setting name as ParseJoinAddress takes it (absent or empty: true, nothing set);
//   false with "NAME=value: takes ..." in *error
std::unique_ptr<Host> CreateNetHost(std::unique_ptr<Host> inner, const NetSettings& settings, const NetGame& game);
//   connects (the host waits for the other player, the join gives up after 5 s), compares
//   the versions and data files, and returns the front end that plays the net game on
//   inner; a failure is one line on stderr and the exit status above

}  // namespace pc
