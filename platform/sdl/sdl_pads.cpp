// The pads: SDL's game controllers taken up and let go, their buttons and axes as keys.
// Depends on: sdl_pads.h, platform/key_profile.h (the keys a pad's controls send),
// platform/safe_file.h, SDL. Owns: no globals.
#include "platform/sdl/sdl_pads.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>

#include "platform/safe_file.h"

namespace pc {

namespace {

static_assert(SDL_CONTROLLER_BUTTON_MAX <= 21, "a pad's buttons must fit its sources");

// What each of SDL's buttons does (SDL_GameControllerButton order): the south and west face
// buttons and the shoulders act (pull back, or choose in the menus), north says yes and east
// no; the d-pad's up and down steer; left, right, the sticks' clicks and the rest do nothing.
PadControl ButtonControl(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
    case SDL_CONTROLLER_BUTTON_X:
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return PadControl::kAction;
    case SDL_CONTROLLER_BUTTON_Y: return PadControl::kYes;
    case SDL_CONTROLLER_BUTTON_B: return PadControl::kNo;
    case SDL_CONTROLLER_BUTTON_START: return PadControl::kStart;
    case SDL_CONTROLLER_BUTTON_BACK: return PadControl::kBack;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadControl::kUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadControl::kDown;
    default: return PadControl::kNone;
  }
}

constexpr size_t kGuidChars = 32;  // a mapping's GUID in hex: bus, name checksum, vendor, 0, product, 0, version, driver

// The GUID a mapping line starts with, in lower case; "" for a comment, a blank line, a line
// that is no mapping, or one without "platform:Linux" (as SDL's own file loader skips it).
std::string MappingGuid(const std::string& line) {
  if (line.size() <= kGuidChars || line[kGuidChars] != ',') return "";
  std::string guid = line.substr(0, kGuidChars);
  for (char& c : guid) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return "";
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const size_t platform = line.find("platform:");
  if (platform == std::string::npos ||
      (line.compare(platform + 9, 6, "Linux,") != 0 && line.compare(platform + 9, std::string::npos, "Linux") != 0))
    return "";
  return guid;
}

}  // namespace

bool SdlPads::Start(bool verbose) {
  verbose_ = verbose;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    if (verbose_) std::fprintf(stderr, "vumo: pads: none (%s)\n", SDL_GetError());
    return false;
  }
  started_ = true;
  ReadMappings();
  for (int i = 0; i < SDL_NumJoysticks(); ++i) AddMapping(i);
  // The pads SDL knew at its start arrive as events; those the file maps do not: take them up.
  for (int i = 0; i < SDL_NumJoysticks() && count() < kPlaces; ++i) TakeUp(i);
  return true;
}

void SdlPads::ReadMappings() {
  mappings_.clear();
  std::string text, why;
  const ReadResult read = ReadFileUpTo(kMappingFile, kMaxMappingBytes, &text, &why);
  if (read == ReadResult::kMissing) return;
  if (read == ReadResult::kFailed) {
    std::fprintf(stderr, "vumo: %s\n", why.c_str());
    return;
  }
  if (read == ReadResult::kTooLarge) {
    std::fprintf(stderr, "vumo: %s: only its first %zu MB are read\n", why.c_str(), kMaxMappingBytes >> 20);
    text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);  // its last whole line
  }
  // SDL adds a mapping in time that grows with the mappings it has: handed a whole large
  // file, it takes minutes. The file's lines are kept by GUID (a later line for the same
  // GUID replaces an earlier, as in SDL) and only those of the pads plugged in are added.
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string guid = MappingGuid(line);
    if (!guid.empty()) mappings_[std::move(guid)] = std::move(line);
    at = end + 1;
  }
  if (verbose_) std::fprintf(stderr, "vumo: pads: %zu mappings in %s\n", mappings_.size(), kMappingFile);
}

void SdlPads::AddMapping(int device_index) {
  if (mappings_.empty()) return;
  char text[kGuidChars + 1];
  SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device_index), text, sizeof text);
  std::string guid(text);
  for (char& c : guid) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (guid.size() != kGuidChars) return;
  // As SDL matches a pad: its GUID as it is, then without the name's checksum, then without
  // the version too.
  std::string no_crc = guid, no_version = guid;
  no_crc.replace(4, 4, "0000");
  no_version.replace(24, 4, "0000");
  std::string neither = no_crc;
  neither.replace(24, 4, "0000");
  for (const std::string* g : {&guid, &no_crc, &no_version, &neither}) {
    auto it = mappings_.find(*g);
    if (it == mappings_.end()) continue;
    if (SDL_GameControllerAddMapping(it->second.c_str()) < 0)
      std::fprintf(stderr, "vumo: %s: %s\n", kMappingFile, SDL_GetError());
    return;
  }
}

void SdlPads::Stop() {
  if (!started_) return;
  for (Pad& pad : pads_) {
    if (pad.controller) SDL_GameControllerClose(pad.controller);
    pad = Pad{};
  }
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  started_ = false;
}

int SdlPads::count() const {
  int n = 0;
  for (const Pad& pad : pads_) n += pad.controller != nullptr;
  return n;
}

int SdlPads::place_of(int32_t instance_id) const {
  for (int i = 0; i < kPlaces; ++i)
    if (pads_[static_cast<size_t>(i)].controller && pads_[static_cast<size_t>(i)].id == instance_id) return i;
  return -1;
}

void SdlPads::TakeUp(int device_index) {
  if (!SDL_IsGameController(device_index)) return;
  const int32_t id = SDL_JoystickGetDeviceInstanceID(device_index);
  if (id < 0 || place_of(id) >= 0) return;
  for (int i = 0; i < kPlaces; ++i) {
    Pad& pad = pads_[static_cast<size_t>(i)];
    if (pad.controller) continue;
    pad.controller = SDL_GameControllerOpen(device_index);
    if (!pad.controller) return;
    pad.id = id;
    pad.held.fill(0);
    if (verbose_) {
      const char* name = SDL_GameControllerName(pad.controller);
      std::fprintf(stderr, "vumo: pad %d: %s\n", i + 1, name ? name : "(no name)");
    }
    return;
  }
}

void SdlPads::Release(Pad& pad, PadKeySink& sink) {
  for (KeyCode& key : pad.held) {
    if (key) sink.PadKey(key, false);
    key = 0;
  }
}

void SdlPads::Forget() {
  for (Pad& pad : pads_) pad.held.fill(0);
}

void SdlPads::Set(Pad& pad, int place, int source, PadControl control, bool on, bool game_table,
                  PadKeySink& sink) {
  KeyCode& held = pad.held[static_cast<size_t>(source)];
  if (on == (held != 0)) return;  // no change, or a control that does nothing
  if (on) {
    // The key is chosen when the control goes down and let go as it was, whatever the game
    // reads by then.
    held = PadControlKey(place, control, game_table);
    if (held) sink.PadKey(held, true);
  } else {
    sink.PadKey(held, false);
    held = 0;
  }
}

void SdlPads::Axis(Pad& pad, int place, int axis, int value, bool game_table, PadKeySink& sink) {
  auto past = [](KeyCode held, int v, int press, int release) { return held ? v >= release : v >= press; };
  if (axis == SDL_CONTROLLER_AXIS_LEFTY) {
    // Up is negative. The dead zone's edge has some play, so a stick resting there does not chatter.
    const bool up = past(pad.held[kStickUp], -value, kStickPress, kStickRelease);
    const bool down = past(pad.held[kStickDown], value, kStickPress, kStickRelease);
    Set(pad, place, kStickUp, PadControl::kUp, up, game_table, sink);
    Set(pad, place, kStickDown, PadControl::kDown, down, game_table, sink);
  } else if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
    const int source = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? kTriggerLeft : kTriggerRight;
    const bool on = past(pad.held[static_cast<size_t>(source)], value, kTriggerPress, kTriggerRelease);
    Set(pad, place, source, PadControl::kAction, on, game_table, sink);
  }
}

bool SdlPads::Handle(const SDL_Event& e, bool game_table, PadKeySink& sink) {
  switch (e.type) {
    case SDL_JOYDEVICEADDED:
      // A joystick SDL cannot name the buttons of is a pad once the file maps it.
      AddMapping(e.jdevice.which);
      TakeUp(e.jdevice.which);
      return false;
    case SDL_CONTROLLERDEVICEADDED:
      TakeUp(e.cdevice.which);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED: {
      const int place = place_of(e.cdevice.which);
      if (place < 0) return true;
      Pad& pad = pads_[static_cast<size_t>(place)];
      Release(pad, sink);
      SDL_GameControllerClose(pad.controller);
      pad = Pad{};
      if (verbose_) std::fprintf(stderr, "vumo: pad %d: pulled out\n", place + 1);
      // A pad that found no place when it came takes this one.
      for (int i = 0; i < SDL_NumJoysticks() && count() < kPlaces; ++i) TakeUp(i);
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const int place = place_of(e.cbutton.which);
      if (place < 0 || e.cbutton.button >= kButtons) return true;
      Set(pads_[static_cast<size_t>(place)], place, e.cbutton.button, ButtonControl(e.cbutton.button),
          e.cbutton.state == SDL_PRESSED, game_table, sink);
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      const int place = place_of(e.caxis.which);
      if (place >= 0) Axis(pads_[static_cast<size_t>(place)], place, e.caxis.axis, e.caxis.value, game_table, sink);
      return true;
    }
    case SDL_CONTROLLERDEVICEREMAPPED:
      return true;
    default:
      return false;
  }
}

}  // namespace pc
