// The interactive front end: SDL events pumped while the machine sleeps and handed to it at
// Poll, so a recording of the run replays exactly; Ctrl+C and the window's close button as a
// break; the window and the audio device of sdl_video and sdl_audio.
// Depends on: sdl_host.h, sdl_video.h, sdl_audio.h, sdl_keymap.h, platform/machine.h,
// platform/settings.h, window_place.h (the size and place kept from the last run), SDL,
// clock_nanosleep. Owns: no globals (SIGINT and SIGTERM take the
// machine's break path, Machine::CatchBreakSignals).
#include "platform/sdl/sdl_host.h"

#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/settings.h"
#include "platform/sdl/key_bindings.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_keymap.h"
#include "platform/sdl/sdl_pads.h"
#include "platform/sdl/sdl_video.h"
#include "platform/sdl/window_place.h"

namespace pc {

namespace {

constexpr int kSwallowed = SDL_NUM_SCANCODES;                  // scancodes whose release is ours
constexpr int kFocusPollMs = 50;  // VUMO_FOCUS_PAUSE: the stopped machine looks at its window's events this often

// The window's settings, by the one rule of platform/settings.h, and VUMO_FOCUS_PAUSE into
// *focus_pause. Without VUMO_SCALE the window takes the size and place it had when the game
// last ended, if the file beside the settings keeps them.
VideoSettings SettingsFromEnvironment(bool* focus_pause) {
  VideoSettings s;
  std::string error;
  if (!IntSetting("VUMO_SCALE", 1, kMaxWindowScale, &s.scale, &error) ||
      !FlagSetting("VUMO_FULLSCREEN", &s.fullscreen, &error) || !FlagSetting("VUMO_ASPECT", &s.aspect, &error) ||
      !FlagSetting("VUMO_VERBOSE", &s.verbose, &error) || !FlagSetting("VUMO_FOCUS_PAUSE", focus_pause, &error)) {
    std::fprintf(stderr, "vumo: %s\n", error.c_str());
    std::exit(2);
  }
  const char* scale = std::getenv("VUMO_SCALE");
  if (!scale || !*scale) {
    std::string why;
    if (!LoadWindowPlace(kWindowPlaceFile, &s.place, &why) && !why.empty()) std::fprintf(stderr, "vumo: %s\n", why.c_str());
  }
  return s;
}

// SDL's video drivers that show nothing anywhere.
bool IsInvisibleDriver(const char* driver) {
  return driver && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0 ||
                    SDL_strcasecmp(driver, "evdev") == 0);
}

// False where Wayland's library could not find a display and would only print why.
bool WaylandPossible() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return (runtime && *runtime) || (wayland && wayland[0] == '/');
}

// Why no display could be opened, in the user's terms.
std::string NoDisplayReason() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  std::string why;
  if ((!x || !*x) && (!wayland || !*wayland)) {
    why = "DISPLAY is not set";
  } else {
    why = "nothing answers at";
    if (x && *x) why += std::string(" DISPLAY=") + x;
    if (wayland && *wayland) why += std::string(" WAYLAND_DISPLAY=") + wayland;
  }
  return why + " (SDL_VIDEODRIVER=offscreen runs the game unseen)";
}

// Sleeps until the steady clock reads t (steady_clock is CLOCK_MONOTONIC here), or a signal.
void SleepUntil(std::chrono::steady_clock::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  if (ns <= 0) return;
  timespec ts;
  ts.tv_sec = static_cast<time_t>(ns / 1000000000);
  ts.tv_nsec = static_cast<long>(ns % 1000000000);
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);  // EINTR: the caller looks again
}

class SdlHost final : public Host, private PadKeySink {
 public:
  SdlHost(const VideoSettings& settings, bool focus_pause)
      : settings_(settings), video_(settings), focus_pause_(focus_pause) {}

  bool Init() {
    // Our own handler takes Ctrl+C; SDL's would turn it into a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHintWithPriority(SDL_HINT_RENDER_VSYNC, "0", SDL_HINT_OVERRIDE);
    // The game's thread feeds the sound a retrace ahead: beside a busy machine's work it
    // goes first (where the system allows it; SDL's audio thread asks for more itself).
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    if (!InitVideo()) return false;
    SDL_StopTextInput();  // keys only; no text input or input method
    // What the key file did not take: on the terminal, and for the menus to show.
    std::vector<std::string> messages;
    bindings_.Load(kKeyFile, &messages);
    for (const std::string& line : messages) {
      std::fprintf(stderr, "vumo: %s\n", line.c_str());
      notes_.push_back(line);
    }
    pads_.Start(settings_.verbose);
    audio_.Start(settings_.verbose);  // on its own thread: a missing card takes a while to fail
    Machine::CatchBreakSignals();  // Ctrl+C and SIGTERM: the break path, as a closed window
    return true;
  }

  bool real_clock() const override { return true; }

  bool TakeNote(std::string* line) override {
    if (notes_.empty()) return false;
    *line = notes_.front();
    notes_.pop_front();
    return true;
  }

  // SDL's video on a display the player can see. Unless SDL_VIDEODRIVER names a driver, SDL
  // would fall back to one that shows nothing, and the game would run unseen for ever: the
  // visible drivers are tried one by one instead, in SDL's order.
  bool InitVideo() {
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (asked && *asked) {
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
      std::fprintf(stderr, "vumo: no display: %s\n", SDL_GetError());
      return false;
    }
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
      const char* driver = SDL_GetVideoDriver(i);
      if (!driver || IsInvisibleDriver(driver)) continue;
      if (SDL_strcasecmp(driver, "wayland") == 0 && !WaylandPossible()) continue;
      SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    std::fprintf(stderr, "vumo: no display: %s\n", NoDisplayReason().c_str());
    return false;
  }

  void VideoMode(Machine& m, int mode) override {
    if (mode == 0x13) {
      still_ = false;
      StopConsole(m);
      if (!video_.Open()) std::exit(1);
    } else {
      RememberPlace();
      video_.Close();
      still_ = false;
      swallowed_.fill(false);
      LetGoOfEverything();  // no window, no key events: what was held counts as let go
      StartConsole(m);
    }
  }

  void Present(Machine& m) override {
    video_.Show(reinterpret_cast<const uint8_t*>(video_memory), m.vga.dac(), m.vga.pel_mask());
  }

  // A picture of the front end's own: a window opened for it before the game's graphics
  // stays open into them (the game's start-up in text mode still reads the terminal).
  bool ShowStill(const uint8_t* picture, const uint8_t* dac) override {
    if (!video_.open()) {
      if (!video_.Open()) std::exit(1);
      still_ = true;
    }
    std::array<uint8_t, Vga::kColours * 3> colours;
    std::copy(dac, dac + colours.size(), colours.begin());
    video_.Show(picture, colours, 0xFF);
    Pump();
    // Only a close counts: the keys pressed meanwhile belong to no game, and their releases
    // find nothing held.
    const bool closed = std::any_of(pending_.begin(), pending_.end(), [](const Input& in) { return in.kind == Input::Kind::kBreak; });
    pending_.clear();
    holders_.Clear();
    keyboard_held_.fill(0);
    pads_.Forget();
    if (closed) QueueBreak();
    return closed;
  }

  bool wants_audio() const override { return audio_.wanted(); }

  void Audio(Machine& m) override {
    std::array<int16_t, kAudioChunk> buf;
    size_t n;
    const auto due = m.clock.RealAt(m.clock.now());
    while ((n = m.mixer.Take(buf.data(), buf.size())) > 0) audio_.Push(buf.data(), n, due);
  }

  void Poll(Machine& m) override {
    if (!video_.open() || still_) {
      StartConsole(m);
      m.console.Poll([&](uint8_t ascii, uint8_t scan) { m.HostConsoleKey(ascii, scan); });
    }
    for (const Input& in : pending_) {
      switch (in.kind) {
        case Input::Kind::kKey: m.HostKey(in.key, in.down); break;
        case Input::Kind::kReleaseAll: m.HostReleaseAll(); break;
        case Input::Kind::kBreak: m.HostBreak(); break;
      }
    }
    pending_.clear();
  }

  Cycles NextInput(const Machine&) const override { return std::numeric_limits<Cycles>::max(); }

  // With the window open the machine runs ahead of the host up to the next retrace, and
  // waits here until SdlAudio::kLeadUs before it is due: the game's thread wakes once a
  // retrace, shows its picture, and has put the sound of the retrace after it in the ring
  // already, so the audio callback does not wait for it. SDL's events are read at every wake.
  bool runs_ahead_to_retrace() const override { return video_.open(); }
  Cycles retrace_lead() const override { return static_cast<Cycles>(SdlAudio::kLeadUs) * kPitHz / 1000000; }

  void WaitUntil(Machine& m, Cycles t) override {
    const auto wake = m.clock.RealAt(t);
    auto now = std::chrono::steady_clock::now();
    const bool slept = now < wake;
    while (now < wake && !Machine::BreakSignalled()) {
      SleepUntil(wake);
      now = std::chrono::steady_clock::now();
    }
    if (slept) late_.Add(now - wake);
    // The pads' keys and the moved keys depend on what the game reads: its own key table,
    // or (in the menus) the BIOS keyboard buffer that the system's handler fills.
    game_table_ = m.game_keyboard();
    if (video_.open()) Pump();
    if (unfocused_) WaitForFocus(m);
  }

  void Exiting(Machine& m) override {
    if (exited_) return;
    exited_ = true;
    RememberPlace();
    video_.Close();
    std::string why;
    if (place_.w > 0 && !SaveWindowPlace(kWindowPlaceFile, place_, &why)) std::fprintf(stderr, "vumo: %s\n", why.c_str());
    audio_.Close();
    if (settings_.verbose && late_.count > 0)
      std::fprintf(stderr, "vumo: the game's thread woke %llu times, late by %.2f ms at the median, %.2f at p99, %.2f at most\n",
                   static_cast<unsigned long long>(late_.count), late_.Percentile(0.5), late_.Percentile(0.99),
                   late_.Percentile(1.0));
    pads_.Stop();
    SDL_Quit();
    m.console.StopInput();
  }

 private:
  static constexpr size_t kAudioChunk = 1024;  // samples moved from the mixer at a time

  // How late the game's thread woke from its sleeps, in bins of 0.1 ms (the last: later).
  struct Lateness {
    static constexpr int kBins = 500;
    std::array<uint64_t, kBins + 1> bins{};
    uint64_t count = 0;
    void Add(std::chrono::steady_clock::duration d) {
      const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
      ++bins[static_cast<size_t>(std::clamp<int64_t>(us / 100, 0, kBins))];
      ++count;
    }
    double Percentile(double q) const {  // in ms, the bin's upper edge
      const auto want = static_cast<uint64_t>(q * static_cast<double>(count - 1)) + 1;
      uint64_t seen = 0;
      for (int i = 0; i <= kBins; ++i)
        if ((seen += bins[static_cast<size_t>(i)]) >= want) return (i + 1) * 0.1;
      return (kBins + 1) * 0.1;
    }
  };

  struct Input {
    enum class Kind { kKey, kReleaseAll, kBreak };
    Kind kind;
    KeyCode key;
    bool down;
  };

  void StartConsole(Machine& m) {
    if (console_) return;
    m.console.StartInput();
    console_ = true;
  }
  void StopConsole(Machine& m) {
    if (!console_) return;
    m.console.StopInput();
    console_ = false;
  }

  void Queue(Input::Kind kind, KeyCode key = 0, bool down = false) { pending_.push_back(Input{kind, key, down}); }
  void QueueBreak() {
    for (const Input& in : pending_)
      if (in.kind == Input::Kind::kBreak) return;
    Queue(Input::Kind::kBreak);
  }

  // Reads SDL's events: keys and the end of the program are queued for Poll; the window's
  // own business (full screen, redraws) is done at once.
  void Pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT: QueueBreak(); break;
        case SDL_WINDOWEVENT:
          switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE: QueueBreak(); break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
              LetGoOfEverything();
              unfocused_ = focus_pause_;
              break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: unfocused_ = false; break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESIZED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED: video_.Invalidate(); break;
            default: break;
          }
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: Key(e.key); break;
        case SDL_RENDER_TARGETS_RESET: video_.RenderReset(false); break;
        case SDL_RENDER_DEVICE_RESET: video_.RenderReset(true); break;
        default: pads_.Handle(e, game_table_, *this); break;
      }
    }
  }

  void Key(const SDL_KeyboardEvent& k) {
    if (k.repeat) return;  // the keyboard makes its own typematic repeat
    int sc = k.keysym.scancode;
    if (sc < 0 || sc >= kSwallowed) return;
    bool down = k.state == SDL_PRESSED;
    if (down && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (k.keysym.mod & KMOD_ALT)) {
      // Alt+Enter is the window's: full screen, and the game never sees this Enter.
      video_.ToggleFullscreen();
      swallowed_[static_cast<size_t>(sc)] = true;
      return;
    }
    if (!down && swallowed_[static_cast<size_t>(sc)]) {
      swallowed_[static_cast<size_t>(sc)] = false;
      return;
    }
    // Each physical key holds the key its binding sends, from its press to its release. The
    // bindings are the players': in the menus, the help and the questions every key is its own.
    KeyCode& held = keyboard_held_[static_cast<size_t>(sc)];
    if (down) {
      if (held) return;
      const KeyCode key = SdlScancodeToKey(sc);
      held = game_table_ ? bindings_.Translate(key) : key;
      if (holders_.Press(held)) Queue(Input::Kind::kKey, held, true);
    } else if (held) {
      if (holders_.Release(held)) Queue(Input::Kind::kKey, held, false);
      held = 0;
    }
  }

  // A pad's control took hold of a key or let go of it.
  void PadKey(KeyCode key, bool down) override {
    if (down ? holders_.Press(key) : holders_.Release(key)) Queue(Input::Kind::kKey, key, down);
  }

  // VUMO_FOCUS_PAUSE: while the window is without the focus the machine stops, and then
  // takes up where it stopped (no burst of frames to catch up); an exposed window still
  // shows its picture, and closing it still ends the program.
  void WaitForFocus(Machine& m) {
    if (settings_.verbose) std::fprintf(stderr, "vumo: the window lost the focus; the game waits for it\n");
    auto break_queued = [&] {
      return std::any_of(pending_.begin(), pending_.end(), [](const Input& in) { return in.kind == Input::Kind::kBreak; });
    };
    while (unfocused_ && video_.open() && !Machine::BreakSignalled() && !break_queued()) {
      SDL_WaitEventTimeout(nullptr, kFocusPollMs);
      Pump();
      Present(m);
    }
    m.clock.DropLag(0);
    if (settings_.verbose) std::fprintf(stderr, "vumo: the game goes on\n");
  }

  // The window's size and place, kept for the next run at the end. SDL learns of a move or
  // a resize from the display's events: those already sent are read first.
  void RememberPlace() {
    if (video_.open()) SDL_PumpEvents();
    const PictureRect r = video_.WindowedPlace();
    if (r.w > 0) place_ = r;
  }

  // Every key the machine holds goes up, and nothing holds one any more.
  void LetGoOfEverything() {
    Queue(Input::Kind::kReleaseAll);
    holders_.Clear();
    keyboard_held_.fill(0);
    pads_.Forget();
  }

  VideoSettings settings_;
  SdlVideo video_;
  SdlAudio audio_;
  SdlPads pads_;
  KeyBindings bindings_;
  KeyHolders holders_;
  std::array<KeyCode, kSwallowed> keyboard_held_{};   // the key each physical key holds
  bool game_table_ = true;                            // the game's keyboard handler is in place
  std::vector<Input> pending_;                        // taken at the next Poll
  std::deque<std::string> notes_;                     // the key file's complaints, for the menus
  std::array<bool, kSwallowed> swallowed_{};          // Alt+Enter's Enter, until it is released
  bool focus_pause_ = false;  // VUMO_FOCUS_PAUSE
  bool unfocused_ = false;    // the window lost the focus and the machine waits for it
  PictureRect place_;         // the window's last size and place (w 0: none yet)
  bool console_ = false;   // the terminal is read
  bool still_ = false;     // the window shows ShowStill's picture, before the game's graphics
  bool exited_ = false;
  Lateness late_;          // VUMO_VERBOSE's statistics of the wakes
};

}  // namespace

std::unique_ptr<Host> CreateSdlHost() {
  bool focus_pause = false;
  VideoSettings settings = SettingsFromEnvironment(&focus_pause);
  auto host = std::make_unique<SdlHost>(settings, focus_pause);
  if (!host->Init()) std::exit(1);
  return host;
}

}  // namespace pc
