// The audio device of the interactive front end: the machine's rendered samples go through
// a lock-free ring to SDL's audio callback, which keeps the ring's fill near a small target
// with a gentle fractional resampler (the device's clock and the host's steady clock drift
// apart slowly) and fades out instead of clicking when the ring runs dry (platform/audio_ring.h).
// Depends on: platform/audio_ring.h. Owns: SdlAudio's tap (a benchmark's observer, null in play).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio_ring.h"

struct SDL_Thread;

namespace pc {

// The SDL audio device at 48 kHz mono, fed through a SampleRing.
class SdlAudio {
 public:
  static constexpr int kRate = 48000;          // the device's rate, the mixer's output rate
  static constexpr int kDeviceFrames = 512;    // samples per callback, 10.7 ms: SDL's thread wakes for each
  static constexpr int kLagUs = 8000;          // the ring's fill at a callback: sound due and not played yet
  static constexpr int kSlackUs = 7000;        // the game's thread may wake this late and the ring still holds enough
  static constexpr int kLeadUs = kDeviceFrames * 1000000 / kRate + kSlackUs - kLagUs;
  //   the host wakes this long before a retrace (Host::retrace_lead): at its thinnest, just
  //   before the wake, the ring holds what is due, and the sound of this much after now,
  //   which with the slack is a whole callback's
  static constexpr int kMaxFillMs = 40;        // more than this is cut back after a stall
  static constexpr int kSlipUs = 2000;         // a fill this much above the target, on average, is cut back
  static constexpr int kDeviceStallMs = 50;    // no callback for this long: the device waits, and takes no sound

  SdlAudio() = default;
  ~SdlAudio() { Close(); }
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  void Start(bool verbose);
  //   begins opening the default device on a thread of its own (a missing card takes about
  //   a tenth of a second to fail); without one, one line on stderr and no sound
  bool wanted() const { return opening_ || ready_.load(std::memory_order_acquire); }
  //   true while the device is being opened or plays: the machine should render its sound
  void Push(const int16_t* samples, size_t n, std::chrono::steady_clock::time_point due);
  //   the machine's next samples, in order, the last of them due at `due` on the host's
  //   clock; left out (and counted) until the device plays and while it has not called for
  //   sound for kDeviceStallMs (they would be late when it comes back); what does not fit
  //   the ring is dropped and counted
  void Close();
  //   waits for the opening, fades out, closes the device and SDL's audio; prints
  //   statistics when verbose

  using Tap = void (*)(const int16_t* out, size_t n, uint64_t underruns);
  static void set_tap(Tap tap) { tap_.store(tap, std::memory_order_release); }
  //   tap sees every buffer the callback hands to the device, on the audio thread, as it is
  //   handed over, with the underruns so far (benchmarks measure the sound's way with it);
  //   null for none

 private:
  static void Callback(void* self, uint8_t* stream, int len);
  static std::atomic<Tap> tap_;  // see set_tap
  static int OpenThread(void* self);  // the opening thread: Open, then SDL's thread-local data freed
  void Open();

  uint32_t device_ = 0;       // SDL_AudioDeviceID, set by the opening thread
  bool verbose_ = false;
  bool opening_ = false;      // Start was called and Close has not joined the thread yet
  SDL_Thread* opener_ = nullptr;
  std::atomic<bool> ready_{false};  // the device plays: device_, resampler_ and driver_ are set
  void* alsa_ = nullptr;      // ALSA's library while its messages are silenced
  std::string driver_;
  SampleRing ring_;
  std::unique_ptr<DriftResampler> resampler_;  // the callback's, while the device is open
  std::atomic<bool> closing_{false};           // the callback fades out
  std::atomic<bool> silent_{false};            // the callback has faded out
  uint64_t callbacks_ = 0;                     // the callback's count
  uint64_t dropped_ = 0;                       // samples that did not fit the ring
  uint64_t waited_ = 0;                        // samples left out while the device waited
  std::atomic<int64_t> callback_ns_{0};        // steady clock at the last callback, 0 before the first
  std::atomic<int64_t> head_due_ns_{0};        // steady clock at which the ring's newest sample is due
};

}  // namespace pc
