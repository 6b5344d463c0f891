// Game controllers as second keyboards: SDL's game-controller layer (its mapping database
// names every pad's buttons alike) turned into the keys the game reads. The first pad plays
// the left paddle, the second the right; while the game reads the BIOS keyboard buffer (the
// menus) both pads move the highlight and choose instead. A pad plugged in while the game
// runs is taken up in the first free place; one pulled out lets go of its keys, and a third
// pad waiting takes its place.
// Depends on: platform/key_profile.h, platform/pad_controls.h (no SDL header, so the tests' fixtures can hold one).
// Owns: no globals.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/key_profile.h"
#include "platform/pad_controls.h"

union SDL_Event;
struct _SDL_GameController;

namespace pc {

// Where pads send their keys: the front end counts the holders of each key.
class PadKeySink {
 public:
  virtual ~PadKeySink() = default;
  virtual void PadKey(KeyCode key, bool down) = 0;
  //   a pad's control took hold of key (down) or let go of it
};

class SdlPads {
 public:
  static constexpr int kPlaces = 2;          // pads that play: the left paddle's, the right's
  static constexpr int16_t kStickPress = 13107;    // a stick past 40% holds its direction
  static constexpr int16_t kStickRelease = 9830;   // and lets go inside 30% (the dead zone)
  static constexpr int16_t kTriggerPress = 16384;  // a trigger past half is an action button
  static constexpr int16_t kTriggerRelease = 8192;
  static constexpr char kMappingFile[] = "gamecontrollerdb.txt";  // extra mappings, in the game's folder
  static constexpr size_t kMaxMappingBytes = 4 << 20;  // the most of it read (SDL's own database is 0.6 MB)

  SdlPads() = default;
  ~SdlPads() { Stop(); }
  SdlPads(const SdlPads&) = delete;
  SdlPads& operator=(const SdlPads&) = delete;

  bool Start(bool verbose);
  //   starts SDL's game-controller layer (the pads already plugged in arrive as events) and
  //   reads the mappings of kMappingFile when the game's folder has one (its first
  //   kMaxMappingBytes, with a line saying so when it is longer); each is given to SDL when a
  //   joystick of its GUID is plugged in. False when SDL has no pad support here (the game
  //   plays on without pads)
  void Stop();
  //   closes the pads (without a word to the sink) and SDL's game-controller layer
  bool Handle(const SDL_Event& e, bool game_table, PadKeySink& sink);
  //   takes a pad's event (plugged in, pulled out, a button, an axis): keys go to sink,
  //   mapped as PadControlKey says for game_table; false for any other event
  void Forget();
  //   every control counts as let go without telling the sink (the machine released
  //   every key: the window lost the focus)
  int count() const;
  //   pads in place
  int place_of(int32_t instance_id) const;
  //   the place of the pad with SDL's joystick instance id, or -1

 private:
  static constexpr int kButtons = 21;   // SDL_CONTROLLER_BUTTON_MAX in SDL 2.26
  static constexpr int kSources = kButtons + 4;  // buttons, the stick's two directions, two triggers
  static constexpr int kStickUp = kButtons, kStickDown = kButtons + 1, kTriggerLeft = kButtons + 2,
                       kTriggerRight = kButtons + 3;

  struct Pad {
    _SDL_GameController* controller = nullptr;
    int32_t id = -1;                     // SDL's joystick instance id
    std::array<KeyCode, kSources> held{};  // the key each control holds, 0 for none
  };

  void ReadMappings();
  void AddMapping(int device_index);
  void TakeUp(int device_index);
  void Release(Pad& pad, PadKeySink& sink);
  void Set(Pad& pad, int place, int source, PadControl control, bool on, bool game_table, PadKeySink& sink);
  void Axis(Pad& pad, int place, int axis, int value, bool game_table, PadKeySink& sink);

  std::array<Pad, kPlaces> pads_{};
  std::unordered_map<std::string, std::string> mappings_;  // the file's lines by GUID (lower case hex)
  bool started_ = false;
  bool verbose_ = false;
};

}  // namespace pc
