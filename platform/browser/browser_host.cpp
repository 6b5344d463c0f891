// The browser front end: the machine's picture kept at each retrace that changed it and
// handed to the page when it draws, its sound through the drift-correcting ring to the
// page's audio callback (the page's audio paused in a silence, resumed by the next sound with
// a lead-in that plays it whole), the page's keys, pads and menu taps handed to the machine at Poll
// (so a recording of the run replays exactly; a key's changes at least kShortestPress apart;
// a pad's controls mean what they mean in the window, docs/gamepads.md), and Halt's sleeps
// as Asyncify sleeps that give control back to the page, on to the next retrace unless a
// key or a short sound ring wakes the machine first (longer on a still, silent picture). A
// hidden page stops the machine's clock; the settings are kept in the persistent storage as
// they change; every run is recorded for the page to save.
// Depends on: browser_host.h, browser_keymap.h, kept_file.h, vumo_page.js (the page's side,
// Module.vumo), platform/audio_ring.h, platform/key_profile.h (the touch controls' keys),
// platform/machine.h, platform/pad_controls.h, platform/recording.h, replay_feeder.h,
// platform/settings.h, platform/sharp_scaler.h, Emscripten.
// Owns: the host in place (g_host), which the page's drawing and audio callbacks reach.
#include "platform/browser/browser_host.h"

#include <emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/audio_ring.h"
#include "platform/browser/browser_keymap.h"
#include "platform/browser/kept_file.h"
#include "platform/key_profile.h"
#include "platform/machine.h"
#include "platform/pad_controls.h"
#include "platform/recording.h"
#include "platform/replay_feeder.h"
#include "platform/settings.h"
#include "platform/sharp_scaler.h"

// The page's side. An input is kind << 16 | key code, 0 when none waits; vumo_page.js uses
// the same kinds.
EM_JS(void, PageKeyName, (const char* code, int key), { Module.vumo.keyName(UTF8ToString(code), key); });
EM_JS(void, PageTouchKey, (const char* id, const char* part, const char* code), {
  Module.vumo.touchKey(UTF8ToString(id), UTF8ToString(part), UTF8ToString(code));
});
EM_JS(void, PageVideoMode, (int graphics), { Module.vumo.videoMode(graphics); });
EM_JS(void, PageFrame, (double ms), { Module.vumo.frame(ms); });
EM_JS(void, PageStill, (), { Module.vumo.still(); });
EM_JS(int, PageTakeInput, (), { return Module.vumo.takeInput(); });
EM_JS(int, PageHidden, (), { return Module.vumo.hidden ? 1 : 0; });
EM_JS(void, PageShot, (double ms, const void* rgba), { Module.vumo.shot(ms, rgba); });
EM_JS(void, PageSaveStore, (), { Module.vumo.saveStore(); });
EM_JS(void, PageEnded, (), { Module.vumo.ended(); });
EM_JS(void, PageSides, (int sides), { Module.vumo.sides(sides); });
EM_JS(void, PageSoundStarts, (int resume), { Module.vumo.soundStarts(resume); });
// Gives control back to the page for ms milliseconds at most: returns 1 when the page woke the
// program before that (a key, an audio callback that finds the ring short), else 0.
EM_JS(int, PageSleep, (double ms), {
  return Asyncify.handleSleep(wakeUp => Module.vumo.sleep(ms, early => {
    try {
      wakeUp(early ? 1 : 0);
    } catch (e) {
      handleException(e);
    }
  }));
});

namespace pc {

namespace {

using Steady = std::chrono::steady_clock;

// Input kinds from the page; a pad's input is place << 8 | the controls it holds, bit c - 1
// for PadControl c.
// A tap's is y << 8 | x / 2, in the picture's pixels.
constexpr int kInputDown = 1, kInputUp = 2, kInputReleaseAll = 3, kInputPad = 4, kInputTap = 5;
constexpr int kMaxTapKeys = 8;  // keys a tap stands for at most
constexpr int kPadPlaces = 2;  // pads that play: the left paddle's, the right's
// Successive changes of one key reach the machine at least this far apart in machine time:
// a page that stalled hands over a key's press and release at the same wake, and the game,
// which looks at its keys once a frame, would never see a press that short.
constexpr Cycles kShortestPress = MsToCycles(40);
constexpr auto kBusyLimit = std::chrono::milliseconds(30);   // the page gets control at least this often
constexpr auto kKeepEvery = std::chrono::milliseconds(250);  // the settings file is looked at this often
constexpr int kHiddenPollMs = 20;                            // a hidden page is looked at this often
constexpr auto kAudioQuiet = std::chrono::milliseconds(200); // no audio callback for this long: not playing
constexpr size_t kAudioChunk = 1024;                         // samples moved from the mixer at a time
constexpr uint64_t kLookEvery = 64;                          // Audio and YieldIfBusy read the clock every this many calls
constexpr int kMaxCallbackFrames = 16384;                    // the largest audio callback WebAudio asks for
constexpr int kMaxAhead = 4;                                 // callbacks the page asks for at once, at most
constexpr int kAudioRate = 48000;                            // the page's audio context and the mixer
constexpr int kMaxCanvasSide = 8192;                         // the largest canvas side drawn
// The page's questions about its audio (vumo_audio_stat).
constexpr int kAudioCallbacks = 0, kAudioUnderruns = 1, kAudioCutBacks = 2, kAudioDropped = 3, kAudioPeak = 4,
              kAudioPauses = 5, kAudioResumes = 6;
// The ring's fill, as in the SDL front end: 10 ms at least, and a callback's samples plus a
// margin; more than 40 ms (and two callbacks) is cut back. The margin is 10 ms here, not 5:
// the page's callbacks come in a cadence of their own (20, 20 ... 30 ms for 21.3 ms of
// samples) and the machine fills the ring at its wake-ups, a few milliseconds apart.
constexpr int kTargetMs = 10, kMarginMs = 15, kMaxFillMs = 40;
// The page's audio callback wakes the machine first when the ring holds less than its samples
// and this margin.
constexpr int kShortMarginMs = 5;
// The page suspends its audio context (no audio thread runs, the page is not asked for
// samples) once its callbacks have played as long a silence as the page asks (what its
// worklet and the device hold, and a margin: the sound's end is heard) with no sound left in
// the ring; the next sound resumes it and plays whole, after as much silence as the ring's
// fill. At least kPauseAfterMs, at most kLongestPauseAfterMs.
constexpr int kPauseAfterMs = 50, kLongestPauseAfterMs = 2000;
// A sound after this much silence is an onset, which the page is told of (it measures the
// lag to the worklet's playing it).
constexpr int kOnsetSilenceMs = 50;
// A picture unchanged this long with no sound playing is idle: the machine then sleeps
// kIdleSleep at a time rather than at every retrace with nothing to show, and catches all of
// it up when it wakes (no time is lost); a key, a tap or a pad wakes it at once, and a
// replay's next input when it is due. What the machine would show meanwhile on its own
// (nothing, in the menus) shows at most kIdleSleep late.
constexpr auto kIdleAfter = std::chrono::milliseconds(1000);
constexpr auto kIdleSleep = std::chrono::milliseconds(1000);
// While the machine catches up an idle sleep, the page's inputs wait until it is less than
// this behind the host: a key is taken at the machine time it came, never a sleep earlier,
// so a tap does not become a press held through the catching up.
constexpr Cycles kInputsBehind = MsToCycles(20);
constexpr Cycles kNoLimit = std::numeric_limits<Cycles>::max();  // CatchUpLimit: none
// A page's timer may fire this much before its time; the machine, which runs up to 0.75 ms
// ahead of the host, still reaches the retrace in that wake.
constexpr auto kEarlyWake = std::chrono::microseconds(500);

size_t MsToSamples(int ms) { return static_cast<size_t>(kAudioRate) * static_cast<size_t>(ms) / 1000; }

double CyclesToMsExact(Cycles c) { return static_cast<double>(c) * 1000.0 / static_cast<double>(kPitHz); }

// What the page's address asked for.
struct BrowserSettings {
  bool has_replay = false;
  Recording replay;                 // VUMO_REPLAY, read
  std::vector<uint64_t> shot_ms;    // VUMO_SHOTS, in time order
  bool machine_clock = false;       // VUMO_MACHINE_CLOCK=1: as fast as it can (tests)
};

[[noreturn]] void BadSetting(const std::string& what) {
  std::fprintf(stderr, "vumo: %s\n", what.c_str());
  std::exit(2);
}

// "250,1000,2000": whole milliseconds, never going back.
bool ParseShots(const char* text, std::vector<uint64_t>* out) {
  std::vector<uint64_t> ms;
  const char* p = text;
  while (*p) {
    if (*p < '0' || *p > '9') return false;
    uint64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      v = v * 10 + static_cast<uint64_t>(*p - '0');
      if (v > (1ull << 40)) return false;
    }
    if (!ms.empty() && v < ms.back()) return false;
    ms.push_back(v);
    if (*p == ',') ++p;
    else if (*p) return false;
  }
  *out = std::move(ms);
  return true;
}

BrowserSettings SettingsFromEnvironment() {
  BrowserSettings s;
  std::string error;
  if (const char* path = std::getenv("VUMO_REPLAY"); path && *path) {
    if (!ReadRecording(path, &s.replay, &error)) BadSetting(error);
    s.has_replay = true;
  }
  if (!FlagSetting("VUMO_MACHINE_CLOCK", &s.machine_clock, &error)) BadSetting(error);
  if (const char* shots = std::getenv("VUMO_SHOTS"); shots && *shots) {
    if (!ParseShots(shots, &s.shot_ms)) BadSetting(std::string("VUMO_SHOTS: not times in ms, comma-separated, in order: ") + shots);
  }
  return s;
}

// The palette through the DAC as the page's RGBA pixels.
std::array<uint32_t, Vga::kColours> RgbaLut(const std::array<uint8_t, Vga::kColours * 3>& dac) {
  std::array<uint32_t, Vga::kColours> lut;
  const Palette colours = Vga::Colours(dac, 0xFF);
  for (int i = 0; i < Vga::kColours; ++i) {
    const Rgb8& c = colours[i];
    lut[i] = 0xFF000000u | static_cast<uint32_t>(c.b) << 16 | static_cast<uint32_t>(c.g) << 8 | c.r;
  }
  return lut;
}

// Rows first .. last - 1 of the picture, pixels through the pel mask and lut.
void RowsRgba(const std::array<uint32_t, Vga::kColours>& lut, uint8_t mask, const uint8_t* pixels, int first,
              int last, uint32_t* out) {
  for (int p = first * kScreenWidth; p < last * kScreenWidth; ++p) out[p] = lut[pixels[p] & mask];
}

class BrowserHost;
BrowserHost* g_host = nullptr;

class BrowserHost final : public Host {
 public:
  BrowserHost(BrowserSettings settings, SettingsBytes settings_now, HumanSides human_sides, TapKeys tap_keys)
      : settings_(std::move(settings)),
        settings_now_(settings_now),
        human_sides_(human_sides),
        tap_keys_(tap_keys),
        kept_(kBrowserKeptFile, std::string(kBrowserStoreDir) + "/" + kBrowserKeptFile),
        replay_(settings_.replay) {
    g_host = this;
  }
  ~BrowserHost() override {
    if (g_host == this) g_host = nullptr;
  }
  BrowserHost(const BrowserHost&) = delete;
  BrowserHost& operator=(const BrowserHost&) = delete;

  void Init() {
    const BrowserKeyName* names = BrowserKeyNames();
    for (size_t i = 0; i < kBrowserKeyNames; ++i) {
      KeyCode key = BrowserCodeToKey(names[i].code);
      if (key) PageKeyName(names[i].code, key);
    }
    // The touch controls hold the key profile's keys: each player's strip its up and down,
    // the arrow its pull back, the buttons the game's pause, back and choice.
    struct Touch {
      const char* id;
      const char* part;  // the element's data-* naming the key
      KeyCode key;
    };
    const Touch touch[] = {
        {"strip1", "up", PlayerKey(0, PlayerControl::kUp)},  {"strip1", "down", PlayerKey(0, PlayerControl::kDown)},
        {"pull1", "code", PlayerKey(0, PlayerControl::kPullBack)},
        {"strip2", "up", PlayerKey(1, PlayerControl::kUp)},  {"strip2", "down", PlayerKey(1, PlayerControl::kDown)},
        {"pull2", "code", PlayerKey(1, PlayerControl::kPullBack)},
        {"touch-pause", "code", kPauseGameKey}, {"touch-back", "code", kBackKey}, {"touch-ok", "code", kChooseKey},
        {"touch-yes", "code", kYesKey}, {"touch-no", "code", kNoKey},
    };
    for (const Touch& t : touch) PageTouchKey(t.id, t.part, BrowserKeyCode(t.key));
    // The settings file from the last visit, unless a replay brings its own run.
    if (!settings_.has_replay) kept_.Restore();
    last_yield_ = last_keep_ = Steady::now();
  }

  void Configure(MachineConfig& config) override {
    if (settings_.has_replay) {
      // The recorded run's own start: the same clock and card, or the replay cannot match.
      config.bios_ticks = settings_.replay.bios_ticks;
      config.sb_port = settings_.replay.sb_port;
    } else {
      // Every run is recorded as it goes, for the page to save when the player asks.
      config.record_path = kBrowserRecording;
    }
  }

  // A replay runs in real time with its sound, as the run did; the tests' machine clock
  // runs as fast as it can.
  bool real_clock() const override { return !settings_.machine_clock; }
  // The page shows the console and takes the player's keys from its start.
  bool brings_keys() const override { return true; }

  void VideoMode(Machine&, int mode) override {
    snapshot_valid_ = false;
    if (mode == 0x13) game_started_ = true;
    PageVideoMode(mode == 0x13 ? 1 : 0);
  }

  void Present(Machine& m) override {
    TakeDueShots(m);
    Snapshot(m);
    if (!m.clock.real()) YieldIfBusy(m);
  }

  bool wants_audio() const override { return true; }

  void Audio(Machine& m) override {
    std::array<int16_t, kAudioChunk> buf;
    // Before the first key (browsers play nothing before a gesture) and while the page is
    // hidden, the sound is dropped here rather than piled up in the ring. While the page's
    // audio is paused the silence is dropped, and the first sound resumes it.
    if (resampler_ && !paused_ && ++audio_calls_ % kLookEvery == 0) playing_ = Steady::now() - last_render_ < kAudioQuiet;
    size_t n;
    while ((n = m.mixer.Take(buf.data(), buf.size())) > 0) {
      size_t from = 0;
      if (paused_) {
        while (from < n && buf[from] == 0) ++from;
        if (from == n) continue;
        Resume();
      } else if (!playing_) {
        continue;
      }
      Push(buf.data() + from, n - from);
    }
  }

  void Poll(Machine& m) override {
    if (settings_.has_replay) {
      replay_.Feed(m);
    } else {
      SendDue(m);
      int in;
      while (inputs_waiting_ != 0 && !CatchingUp(m) && (in = PageTakeInput()) != 0) {
        const int kind = in >> 16;
        const KeyCode key = static_cast<KeyCode>(in & 0xFFFF);
        if (kind == kInputDown || kind == kInputUp) Hold(m, key, kind == kInputDown);
        if (kind == kInputPad) Pad(m, (in >> 8) & 0xFF, in & 0xFF);
        if (kind == kInputTap) Tap(m, (in & 0xFF) * 2, (in >> 8) & 0xFF);
        if (kind == kInputReleaseAll) {
          holders_.clear();
          deferred_.clear();
          last_change_.clear();
          for (auto& place : pad_held_) place.fill(0);
          m.HostReleaseAll();
        }
      }
    }
    TakeDueShots(m);
    YieldIfBusy(m);
  }

  Cycles NextInput(const Machine& m) const override {
    // A recorded input stops its Halt where the recorded run's Halt stopped.
    return replay_.NextInput(m);
  }

  // The machine never reads the page's clock for a stall (a call out of the program at each
  // Halt, thousands a second): the page stalls only while it has control, and the host
  // forgets a stall as it gets control back (ForgetStall). An idle sleep is caught up whole,
  // a stall meanwhile too (the sleep is at most kIdleSleep).
  Cycles CatchUpLimit(Cycles) const override { return kNoLimit; }

  void WaitUntil(Machine& m, Cycles t) override {
    if (!m.clock.real()) return YieldIfBusy(m);  // a net game's gate reads the page's events
    idle_catch_up_ = false;  // ahead of the host again: whatever an idle sleep left is caught up
    // The machine asks to sleep until t is due. The page lets it sleep on to the next
    // retrace's due instant, or until the page wakes it (a key, or an audio callback that
    // finds the ring short): it then falls behind the host and catches up in one go. Each
    // picture is still handed over when its retrace is due, the sound's ring is fed before
    // the callback takes from it, and a key is stamped with the machine's time at the wake,
    // never later than the key came.
    const auto due = m.clock.RealAt(t);
    const auto retrace = m.clock.RealAt(Vga::RetraceFrom(t));
    bool woken = false;
    for (;;) {
      if (PageHidden()) PauseWhileHidden(m);
      KeepSettingsIfDue(m);
      const auto now = Steady::now();
      if (now >= due && (woken || now + kEarlyWake >= retrace)) break;
      // The page runs meanwhile: its keys, its drawing, its audio callback, which gets the
      // sound up to now also when the game's code has not halted since the last wait (Halt
      // renders it otherwise).
      if (resampler_ && m.halts() == halts_at_wait_) m.RenderAudio();
      halts_at_wait_ = m.halts();
      auto until = std::max(due, retrace);
      if (!playing_ && now - last_picture_ >= kIdleAfter) {
        auto idle_until = now + kIdleSleep;
        if (settings_.has_replay && replay_.next_when() != ReplayFeeder::kNoInput)
          idle_until = std::min(idle_until, m.clock.RealAt(replay_.next_when()));
        if (idle_until > until) {
          until = idle_until;
          idle_catch_up_ = true;
        }
      }
      woken = PageSleep(std::chrono::duration<double, std::milli>(until - now).count()) != 0;
    }
    ForgetStall(m);
    last_yield_ = Steady::now();
  }

  // A picture of the front end's own (a net game's words before its machine): drawn at once.
  bool ShowStill(const uint8_t* picture, const uint8_t* dac) override {
    std::memcpy(snapshot_.data(), picture, kScreenBytes);
    std::memcpy(snapshot_dac_.data(), dac, snapshot_dac_.size());
    snapshot_mask_ = 0xFF;
    snapshot_valid_ = true;
    snapshot_new_ = true;
    PageStill();
    PageSleep(0);
    last_yield_ = Steady::now();
    return false;
  }

  void Exiting(Machine& m) override {
    if (exited_) return;
    exited_ = true;
    if (!settings_.has_replay && kept_.Keep()) PageSaveStore();
    for (size_t i = next_shot_; i < settings_.shot_ms.size(); ++i) {
      std::fprintf(stderr, "vumo: picture at %llu ms not taken: the program ended at %.0f ms\n",
                   static_cast<unsigned long long>(settings_.shot_ms[i]), CyclesToMsExact(m.clock.now()));
    }
    std::fflush(nullptr);
    PageEnded();
  }

  // The word the page keeps the count of its waiting inputs in.
  int32_t* inputs_word() { return &inputs_waiting_; }

  // The page's canvas: w x h pixels, the picture scaled to it. Returns its RGBA pixels, valid
  // until the next call; every row is drawn again at the next Picture.
  uint32_t* PictureSize(int w, int h) {
    w = std::clamp(w, 1, kMaxCanvasSide);
    h = std::clamp(h, 1, kMaxCanvasSide);
    scaler_.Configure(w, h);
    canvas_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFF000000u);
    picture_valid_ = false;
    return canvas_.data();
  }

  // The page's drawing: the last retrace's picture scaled onto the canvas's pixels, only the
  // picture rows that changed since the last call expanded again. Returns the canvas rows
  // that changed, y0 << 16 | y1, or 0 when none did (all: every row, if there is a picture).
  int Picture(bool all) {
    if (!snapshot_valid_ || canvas_.empty() || (!snapshot_new_ && !all && picture_valid_)) return 0;
    snapshot_new_ = false;
    const bool same_colours = picture_valid_ && snapshot_dac_ == picture_dac_ && snapshot_mask_ == picture_mask_;
    if (!same_colours) {
      // The pel mask goes into the colours: pixel i shows DAC entry i & mask.
      const std::array<uint32_t, Vga::kColours> lut = RgbaLut(snapshot_dac_);
      for (int i = 0; i < Vga::kColours; ++i) lut_[i] = lut[i & snapshot_mask_];
      picture_dac_ = snapshot_dac_;
      picture_mask_ = snapshot_mask_;
    }
    int first = kScreenHeight, last = -1;
    if (!same_colours) {
      picture_pixels_ = snapshot_;
      scaler_.Expand(picture_pixels_.data(), lut_.data(), 0, kScreenHeight);
      first = 0;
      last = kScreenHeight - 1;
    } else {
      ChangedRows(snapshot_.data(), picture_pixels_.data(), [&](RowRun run) {
        scaler_.Expand(picture_pixels_.data(), lut_.data(), run.first, run.last);
        first = std::min(first, run.first);
        last = run.last - 1;
      });
    }
    picture_valid_ = true;
    if (all) {
      first = 0;
      last = kScreenHeight - 1;
    }
    if (last < first) return 0;
    int y0, y1;
    scaler_.OutputRows(first, last + 1, &y0, &y1);
    const size_t w = static_cast<size_t>(scaler_.dst_w());
    scaler_.Render(y0, y1, canvas_.data() + static_cast<size_t>(y0) * w, w);
    return y1 > y0 ? y0 << 16 | y1 : 0;
  }

  // The page's audio callback.
  void AudioStart(int frames, int ahead) {
    frames_ = static_cast<size_t>(std::clamp(frames, 1, kMaxCallbackFrames));
    ahead_ = static_cast<size_t>(std::clamp(ahead, 0, kMaxAhead));
    target_ = std::max(MsToSamples(kTargetMs), frames_ + MsToSamples(kMarginMs));
    NewResampler(target_);
    callback_.assign(kMaxCallbackFrames, 0);
  }
  const int16_t* AudioRender(int frames) {
    // A callback that comes as the page suspends its audio plays silence.
    if (!resampler_ || paused_ || frames < 1 || frames > kMaxCallbackFrames) return nullptr;
    const size_t n = static_cast<size_t>(frames);
    if (resumed_) {
      // The first callback since a sound resumed the audio: the ring holds the lead-in of
      // silence and the sound since. Only lead-in is dropped, down to the target and the
      // callbacks the page asks for at once; a resume that took longer than the lead-in
      // plays all of the sound, that much later.
      resumed_ = false;
      const size_t want = target_ + ahead_ * frames_, fill = ring_.Available();
      ring_.Consume(std::min(lead_in_, fill > want ? fill - want : 0));
      direct_left_ = ahead_ * frames_;
    }
    last_render_ = Steady::now();
    if (direct_left_ > 0) {
      // Those callbacks take the ring's samples as they stand; then a fresh reader keeps
      // the fill they leave, the target.
      const size_t k = std::min(n, ring_.Available());
      for (size_t i = 0; i < k; ++i) callback_[i] = ring_.At(i);
      std::fill(callback_.begin() + static_cast<std::ptrdiff_t>(k), callback_.begin() + frames, int16_t{0});
      ring_.Consume(k);
      direct_left_ -= std::min(direct_left_, n);
      if (direct_left_ == 0) NewResampler(std::max(target_, ring_.Available()));
    } else {
      // The callback's time on the host's clock: the resampler learns the page's audio rate.
      const int64_t now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(last_render_.time_since_epoch()).count();
      resampler_->Render(ring_, callback_.data(), n, now_ns);
    }
    playing_ = true;
    ++callbacks_;
    bool sound = false;
    for (int i = 0; i < frames; ++i) {
      const int level = std::abs(static_cast<int>(callback_[i]));
      peak_ = std::max(peak_, level);
      sound = sound || level != 0;
    }
    quiet_played_ = sound ? 0 : quiet_played_ + static_cast<uint64_t>(frames);
    return callback_.data();
  }
  // The page asks, after a callback, whether to suspend its audio: yes (1) once the callbacks
  // have played quiet_ms of silence and no sound waits in the ring. The ring is emptied
  // (silence only) and the machine's silence dropped until its next sound.
  bool AudioPause(int quiet_ms) {
    const size_t quiet = MsToSamples(std::clamp(quiet_ms, kPauseAfterMs, kLongestPauseAfterMs));
    if (!resampler_ || paused_ || quiet_played_ < quiet || pushed_ - ring_.Available() < sound_until_) return false;
    ring_.Consume(ring_.Available());
    paused_ = true;
    playing_ = false;
    ++pauses_;
    return true;
  }
  // True when the ring holds less than `frames` samples and kShortMarginMs: the page wakes the
  // machine before its callback takes them.
  bool AudioShort(int frames) const {
    return resampler_ && !paused_ && ring_.Available() < static_cast<size_t>(std::max(frames, 0)) + MsToSamples(kShortMarginMs);
  }
  // What the page's audio did so far: kAudioCallbacks, kAudioUnderruns, kAudioCutBacks,
  // kAudioDropped, kAudioPeak, kAudioPauses or kAudioResumes.
  double AudioStat(int which) const {
    switch (which) {
      case kAudioCallbacks: return static_cast<double>(callbacks_);
      case kAudioUnderruns: return static_cast<double>(underruns_before_ + (resampler_ ? resampler_->underruns() : 0));
      case kAudioCutBacks: return static_cast<double>(skips_before_ + (resampler_ ? resampler_->skips() : 0));
      case kAudioDropped: return static_cast<double>(dropped_);
      case kAudioPeak: return peak_;
      case kAudioPauses: return static_cast<double>(pauses_);
      case kAudioResumes: return static_cast<double>(resumes_);
      default: return 0;
    }
  }

 private:
  // A fresh reader of the ring that keeps `target` samples in it; the old one's counts kept.
  void NewResampler(size_t target) {
    if (resampler_) {
      underruns_before_ += resampler_->underruns();
      skips_before_ += resampler_->skips();
    }
    resampler_ = std::make_unique<DriftResampler>(target, std::max(MsToSamples(kMaxFillMs), target + 2 * frames_));
  }

  // The machine's samples into the ring, noting where its last sound ends and telling the
  // page of an onset after kOnsetSilenceMs of silence.
  void Push(const int16_t* s, size_t n) {
    size_t first = 0;
    while (first < n && s[first] == 0) ++first;
    if (first < n && zeros_ + first >= MsToSamples(kOnsetSilenceMs)) PageSoundStarts(0);
    size_t end = n;
    while (end > 0 && s[end - 1] == 0) --end;
    zeros_ = end == 0 ? zeros_ + n : n - end;
    const size_t kept = ring_.Push(s, n);
    dropped_ += n - kept;
    if (end > 0) sound_until_ = pushed_ + std::min(end, kept);
    pushed_ += kept;
  }

  // The machine's first sound since the page paused its audio: the page resumes it, and the
  // ring takes a lead-in of silence (the target's and the callbacks the page asks for at
  // once) and the sound from its first sample on: the sound plays as late as it would have.
  void Resume() {
    paused_ = false;
    resumed_ = true;
    playing_ = true;
    last_render_ = Steady::now();  // callbacks are due again
    ++resumes_;
    std::array<int16_t, kAudioChunk> zeros{};
    const size_t lead = target_ + ahead_ * frames_;
    for (size_t left = lead; left > 0;) {
      const size_t k = std::min(left, zeros.size());
      pushed_ += ring_.Push(zeros.data(), k);
      left -= k;
    }
    lead_in_ = lead;
    zeros_ = quiet_played_ = 0;
    PageSoundStarts(1);
  }

  // A key held by the keyboard or a pad: the machine is told once however many hold it.
  void Hold(Machine& m, KeyCode key, bool down) {
    if (!key) return;
    int& n = holders_[key];
    if (down) {
      if (n++ == 0) Send(m, key, true);
    } else if (n > 0 && --n == 0) {
      Send(m, key, false);
    }
  }

  // A tap on the picture in the menus (the system's keyboard handler in place): the keys it
  // stands for, each pressed and let go, one after the other.
  void Tap(Machine& m, int x, int y) {
    if (!tap_keys_ || !snapshot_valid_ || m.vector(Pic::kVectorBase + 1) != &BiosKeyboardHandler) return;
    if (x >= kScreenWidth || y >= kScreenHeight) return;
    std::array<KeyCode, kMaxTapKeys> keys{};
    const int n = tap_keys_(snapshot_.data(), x, y, keys.data(), kMaxTapKeys);
    Cycles due = m.clock.now();
    for (const auto& [key, at] : last_change_) due = std::max(due, at + kShortestPress);
    for (int i = 0; i < n; ++i) {
      for (bool down : {true, false}) {
        deferred_.push_back({keys[i], down, due});
        last_change_[keys[i]] = due;
        due += kShortestPress;
      }
    }
    SendDue(m);
  }

  // A key's change to the machine now, or kShortestPress after its last one.
  void Send(Machine& m, KeyCode key, bool down) {
    const Cycles now = m.clock.now();
    auto last = last_change_.find(key);
    const Cycles due = last == last_change_.end() ? now : std::max(now, last->second + kShortestPress);
    last_change_[key] = due;
    const bool waiting = std::any_of(deferred_.begin(), deferred_.end(), [key](const Deferred& d) { return d.key == key; });
    if (due <= now && !waiting) m.HostKey(key, down);
    else deferred_.push_back({key, down, due});
  }

  // The deferred key changes that are due, in order.
  void SendDue(Machine& m) {
    if (deferred_.empty()) return;
    const Cycles now = m.clock.now();
    for (auto it = deferred_.begin(); it != deferred_.end();) {
      const bool earlier_same_key = std::any_of(deferred_.begin(), it, [&](const Deferred& d) { return d.key == it->key; });
      if (it->due <= now && !earlier_same_key) {
        m.HostKey(it->key, it->down);
        it = deferred_.erase(it);
      } else {
        ++it;
      }
    }
  }

  // The controls a pad in place holds now: each control that went down sends the key it
  // means at this moment (the game's own keyboard handler in place: a match), and lets go of
  // that same key when it goes up.
  void Pad(Machine& m, int place, int mask) {
    if (place >= kPadPlaces) return;
    const bool game_table = m.game_keyboard();
    for (int c = 1; c < kPadControls; ++c) {
      const bool on = (mask >> (c - 1)) & 1;
      KeyCode& held = pad_held_[place][c];
      if (on && !held) {
        held = PadControlKey(place, static_cast<PadControl>(c), game_table);
        Hold(m, held, true);
      } else if (!on && held) {
        Hold(m, held, false);
        held = 0;
      }
    }
  }

  // The picture as this retrace shows it, kept for the page's next drawing, when the display
  // memory or the DAC changed since the last one.
  void Snapshot(Machine& m) {
    const auto* pixels = reinterpret_cast<const uint8_t*>(video_memory);
    if (snapshot_valid_ && m.vga.pel_mask() == snapshot_mask_ &&
        BytesAlike(m.vga.dac().data(), snapshot_dac_.data(), snapshot_dac_.size()) &&
        BytesAlike(pixels, snapshot_.data(), kScreenBytes))
      return;
    std::memcpy(snapshot_.data(), pixels, kScreenBytes);
    snapshot_dac_ = m.vga.dac();
    snapshot_mask_ = m.vga.pel_mask();
    snapshot_valid_ = true;
    snapshot_new_ = true;
    last_picture_ = Steady::now();
    PageFrame(CyclesToMsExact(m.clock.now()));
  }

  void TakeDueShots(Machine& m) {
    const Cycles now = m.clock.now();
    for (; next_shot_ < settings_.shot_ms.size() && MsToCycles(settings_.shot_ms[next_shot_]) <= now; ++next_shot_) {
      RowsRgba(RgbaLut(m.vga.dac()), m.vga.pel_mask(), reinterpret_cast<const uint8_t*>(video_memory), 0,
               kScreenHeight, shot_.data());
      PageShot(static_cast<double>(settings_.shot_ms[next_shot_]), shot_.data());
    }
  }

  // True while the machine catches up an idle sleep and is still more than kInputsBehind behind
  // the host. (A machine that falls behind for want of time takes its inputs as they come.)
  bool CatchingUp(const Machine& m) const {
    return idle_catch_up_ && m.clock.RealNow() > m.clock.now() + kInputsBehind;
  }

  // A machine that keeps running without waiting (behind the host, or on the virtual clock)
  // still lets the page draw and take its events.
  void YieldIfBusy(Machine& m) {
    if (++busy_calls_ % kLookEvery != 0 || Steady::now() - last_yield_ < kBusyLimit) return;
    PageSleep(0);
    ForgetStall(m);
    last_yield_ = Steady::now();
  }

  // After the page had control: a stall of more than the machine's usual limit is forgotten
  // rather than caught up in a burst (not an idle sleep, which the machine catches up whole).
  void ForgetStall(Machine& m) {
    if (!idle_catch_up_) m.clock.DropLag(Machine::kMaxLag);
  }

  // A hidden page stops the machine: its clock takes up again where it stopped, with no
  // burst of frames to catch up. The page releases the held keys as it hides.
  void PauseWhileHidden(Machine& m) {
    KeepSettings();
    while (PageHidden()) PageSleep(kHiddenPollMs);
    m.clock.DropLag(0);
    // The hidden time is no stillness of the picture: the machine is not idle on showing.
    last_yield_ = last_picture_ = Steady::now();
  }

  void KeepSettingsIfDue(Machine& m) {
    const auto now = Steady::now();
    if (now - last_keep_ < kKeepEvery) return;
    last_keep_ = now;
    KeepSettings();
    // The touch controls: in a match only the human players' sides, in the menus both.
    const bool match = m.vector(Pic::kVectorBase + 1) != &BiosKeyboardHandler;
    const int sides = match && human_sides_ ? human_sides_() : 3;
    if (sides != sides_) PageSides(sides_ = sides);
  }

 public:
  // The settings as they stand into the game's file and the persistent storage (a replay's
  // run is not the player's: it keeps nothing). The game reads its file before its first
  // picture: before that the settings are not yet its own.
  void KeepSettings() {
    if (settings_.has_replay) return;
    bool changed = kept_.Keep();
    if (game_started_ && settings_now_ && !exited_) changed = kept_.Write(settings_now_()) || changed;
    if (changed) PageSaveStore();
  }

 private:
  BrowserSettings settings_;
  SettingsBytes settings_now_;
  HumanSides human_sides_;
  TapKeys tap_keys_;
  int32_t inputs_waiting_ = 1;  // the page's inputs waiting, as the page writes it (looked at until it does)
  int sides_ = 3;  // the sides the page's touch controls play, as last told
  std::map<KeyCode, int> holders_;  // the keyboard's and the pads' holders of each key
  struct Deferred {
    KeyCode key;
    bool down;
    Cycles due;
  };
  std::deque<Deferred> deferred_;          // key changes held back by kShortestPress, in order
  std::map<KeyCode, Cycles> last_change_;  // machine time of each key's last change (or when it is due)
  std::array<std::array<KeyCode, kPadControls>, kPadPlaces> pad_held_{};  // the key each pad control holds
  bool game_started_ = false;  // the game's first picture: its settings are read
  KeptFile kept_;
  ReplayFeeder replay_;  // the recording's inputs and marks (none without a replay)
  size_t next_shot_ = 0;
  bool exited_ = false;
  Steady::time_point last_yield_{}, last_keep_{}, last_render_{};
  Steady::time_point last_picture_{};  // when the picture last changed
  // The last retrace's picture (display memory and colours) for the page's next drawing.
  std::array<uint8_t, kScreenBytes> snapshot_{};
  std::array<uint8_t, Vga::kColours * 3> snapshot_dac_{};
  uint8_t snapshot_mask_ = 0;
  bool snapshot_valid_ = false;
  bool snapshot_new_ = false;  // not drawn yet
  // The picture as last drawn onto the canvas's pixels, and what it was made of.
  std::array<uint8_t, kScreenBytes> picture_pixels_{};
  std::array<uint8_t, Vga::kColours * 3> picture_dac_{};
  std::array<uint32_t, Vga::kColours> lut_{};  // the DAC through the pel mask, RGBA
  uint8_t picture_mask_ = 0;
  bool picture_valid_ = false;
  SharpScaler scaler_;
  std::vector<uint32_t> canvas_;  // the canvas's pixels, RGBA
  std::array<uint32_t, kScreenBytes> shot_{};
  // The sound: the ring the machine fills and the page's callback drains.
  SampleRing ring_;
  std::unique_ptr<DriftResampler> resampler_;
  std::vector<int16_t> callback_;
  bool playing_ = false;    // the page's audio callback came within kAudioQuiet, as last looked
  uint64_t callbacks_ = 0;  // the page's audio callbacks
  int peak_ = 0;            // the loudest sample played
  uint64_t audio_calls_ = 0, busy_calls_ = 0;  // Audio and YieldIfBusy calls, for kLookEvery
  uint64_t halts_at_wait_ = 0;  // the machine's Halt count at the last sleep
  bool idle_catch_up_ = false;  // the machine catches up an idle sleep
  uint64_t dropped_ = 0;  // samples that did not fit the ring
  size_t frames_ = 0, target_ = 0;  // the page's samples a callback; the ring's fill kept
  size_t ahead_ = 0;        // callbacks the page asks for at once as its audio resumes
  size_t direct_left_ = 0;  // samples of those still to go
  bool paused_ = false;   // the page's audio is suspended: silence dropped, a sound resumes it
  bool resumed_ = false;  // a sound resumed it: the next callback starts the ring afresh
  size_t lead_in_ = 0;    // the silence pushed ahead of the sound that resumed it
  uint64_t pushed_ = 0;       // samples pushed into the ring so far
  uint64_t sound_until_ = 0;  // pushed_ just past the last sound pushed
  uint64_t zeros_ = 0;        // silent samples pushed since the last sound
  uint64_t quiet_played_ = 0; // silent samples the callbacks played since the last sound
  uint64_t pauses_ = 0, resumes_ = 0;
  uint64_t underruns_before_ = 0, skips_before_ = 0;  // the counts of readers replaced
};

}  // namespace

std::unique_ptr<Host> CreateBrowserHost(SettingsBytes settings_now, HumanSides human_sides, TapKeys tap_keys) {
  BrowserSettings settings = SettingsFromEnvironment();
  if (chdir(kBrowserDataDir) != 0) {
    std::fprintf(stderr, "vumo: the page has no data folder %s\n", kBrowserDataDir);
    std::exit(1);
  }
  auto host = std::make_unique<BrowserHost>(std::move(settings), settings_now, human_sides, tap_keys);
  host->Init();
  return host;
}

}  // namespace pc

// The page's calls, while the program sleeps.
extern "C" {

EMSCRIPTEN_KEEPALIVE uint32_t* vumo_picture_size(int w, int h) {
  return pc::g_host ? pc::g_host->PictureSize(w, h) : nullptr;
}
//   the canvas is w x h pixels: its RGBA pixels, valid until the next call of this

EMSCRIPTEN_KEEPALIVE int vumo_picture(int all) { return pc::g_host ? pc::g_host->Picture(all != 0) : 0; }
//   the last retrace's picture onto the canvas's pixels; the rows that changed, y0 << 16 | y1,
//   or 0 (all: every row)

EMSCRIPTEN_KEEPALIVE void vumo_audio_start(int frames, int ahead) {
  if (pc::g_host) pc::g_host->AudioStart(frames, ahead);
}
//   the page's audio context plays from now on, `frames` samples a callback; `ahead`
//   callbacks asked for at once when it resumes after a pause (vumo_audio_pause)

EMSCRIPTEN_KEEPALIVE const int16_t* vumo_audio_render(int frames) {
  return pc::g_host ? pc::g_host->AudioRender(frames) : nullptr;
}
//   the next `frames` samples (16-bit), or null for silence; valid until the next call

EMSCRIPTEN_KEEPALIVE int vumo_audio_pause(int quiet_ms) {
  return pc::g_host && pc::g_host->AudioPause(quiet_ms) ? 1 : 0;
}
//   after a callback: 1 when the page should suspend its audio now (quiet_ms of silence
//   played, and none waiting); the next sound calls Module.vumo.soundStarts(1)

EMSCRIPTEN_KEEPALIVE int vumo_audio_short(int frames) { return pc::g_host && pc::g_host->AudioShort(frames) ? 1 : 0; }
//   1 when the ring holds too little for the next `frames` samples: the machine should run first

EMSCRIPTEN_KEEPALIVE int32_t* vumo_inputs_word() { return pc::g_host ? pc::g_host->inputs_word() : nullptr; }
//   the word in which the page keeps the count of its inputs waiting for the next Poll

EMSCRIPTEN_KEEPALIVE void vumo_keep_settings() {
  if (pc::g_host) pc::g_host->KeepSettings();
}
//   the settings as they stand into the persistent storage now (the page hides or closes)

EMSCRIPTEN_KEEPALIVE double vumo_audio_stat(int which) { return pc::g_host ? pc::g_host->AudioStat(which) : 0; }
//   the audio so far: 0 callbacks, 1 times the ring ran dry, 2 times a fill was cut back,
//   3 samples that did not fit the ring, 4 the loudest sample played, 5 pauses of the page's
//   audio, 6 sounds that resumed it

}  // extern "C"
