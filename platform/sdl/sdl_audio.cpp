// The SDL audio device: opening it (or SDL's dummy driver, or none), the callback that
// drains the ring through the resampler, and a short fade at the end against a click.
// Depends on: sdl_audio.h, SDL. Owns: no globals.
#include "platform/sdl/sdl_audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pc {

namespace {

constexpr int kCloseWaitMs = 50;  // how long Close waits for the callback's fade-out

size_t MsToSamples(int ms) { return static_cast<size_t>(SdlAudio::kRate) * ms / 1000; }

double SamplesToMs(size_t n) { return 1000.0 * static_cast<double>(n) / SdlAudio::kRate; }

// Standard error goes to /dev/null while it lives: ALSA's library prints a screenful of its
// own when there is no sound card, and we say it in one line.
class QuietStderr {
 public:
  explicit QuietStderr(bool quiet) {
    if (!quiet) return;
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

bool SdlAudio::Open(bool verbose) {
  verbose_ = verbose;
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kDeviceFrames;
  want.callback = &SdlAudio::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device plays.
  auto open_device = [&]() { return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0); };

  std::string error;
  {
    QuietStderr quiet(!verbose_);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      device_ = open_device();
      if (device_ == 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
      }
    } else {
      error = SDL_GetError();
    }
    if (device_ == 0 && SDL_AudioInit("dummy") == 0) {
      direct_init_ = true;
      device_ = open_device();
    }
  }
  if (device_ == 0 || direct_init_) {
    if (device_ != 0) {
      std::fprintf(stderr, "vumo: no audio device (%s); sound goes to SDL's dummy driver\n", error.c_str());
    } else {
      std::fprintf(stderr, "vumo: no audio device (%s); playing silently\n", error.c_str());
      if (direct_init_) SDL_AudioQuit();
      direct_init_ = false;
      return false;
    }
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  driver_ = driver ? driver : "?";
  size_t frames = have.samples ? have.samples : kDeviceFrames;
  size_t target = std::max(MsToSamples(kTargetMs), frames + MsToSamples(kMarginMs));
  size_t max_fill = std::max(MsToSamples(kMaxFillMs), target + 2 * frames);
  resampler_ = std::make_unique<DriftResampler>(target, max_fill);
  if (verbose_) {
    std::fprintf(stderr, "vumo: audio: %s, %d Hz, %zu frames a callback, ring target %.1f ms\n",
                 driver_.c_str(), kRate, frames, SamplesToMs(target));
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudio::Push(const int16_t* samples, size_t n) {
  if (device_ == 0) return;
  size_t pushed = ring_.Push(samples, n);
  dropped_ += n - pushed;
}

void SdlAudio::Callback(void* self_ptr, uint8_t* stream, int len) {
  auto* self = static_cast<SdlAudio*>(self_ptr);
  auto* out = reinterpret_cast<int16_t*>(stream);
  size_t n = static_cast<size_t>(len) / sizeof(int16_t);
  ++self->callbacks_;
  if (self->silent_.load(std::memory_order_acquire)) {
    std::memset(stream, 0, static_cast<size_t>(len));
    return;
  }
  self->resampler_->Render(self->ring_, out, n);
  if (self->closing_.load(std::memory_order_acquire)) {
    // The program ends: one buffer's ramp down to silence.
    for (size_t i = 0; i < n; ++i)
      out[i] = static_cast<int16_t>(out[i] * static_cast<float>(n - 1 - i) / static_cast<float>(n));
    self->silent_.store(true, std::memory_order_release);
  }
}

void SdlAudio::Close() {
  if (device_ == 0) return;
  closing_.store(true, std::memory_order_release);
  for (int ms = 0; ms < kCloseWaitMs && !silent_.load(std::memory_order_acquire); ++ms) SDL_Delay(1);
  SDL_CloseAudioDevice(device_);  // waits for a running callback
  device_ = 0;
  if (verbose_) {
    const DriftResampler& r = *resampler_;
    std::fprintf(stderr,
                 "vumo: audio: %llu callbacks, %llu underruns, %llu cut back, %llu samples dropped, "
                 "fill %.1f..%.1f ms (target %.1f), ratio %.6f\n",
                 static_cast<unsigned long long>(callbacks_), static_cast<unsigned long long>(r.underruns()),
                 static_cast<unsigned long long>(r.skips()), static_cast<unsigned long long>(dropped_),
                 r.min_fill() == SIZE_MAX ? 0.0 : SamplesToMs(r.min_fill()), SamplesToMs(r.max_fill()),
                 SamplesToMs(r.target()), r.ratio());
  }
  if (direct_init_) {
    SDL_AudioQuit();
    direct_init_ = false;
  } else {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

}  // namespace pc
