// The SDL audio device: opening it on a thread (or none), the callback that
// drains the ring through the resampler, and a short fade at the end against a click.
// Depends on: sdl_audio.h, SDL. Owns: SdlAudio's tap (declared in sdl_audio.h).
#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pc {

namespace {

constexpr int kCloseWaitMs = 50;  // how long Close waits for the callback's fade-out

size_t MsToSamples(int ms) { return static_cast<size_t>(SdlAudio::kRate) * ms / 1000; }
size_t UsToSamples(int us) { return static_cast<size_t>(SdlAudio::kRate) * us / 1000000; }

double SamplesToMs(size_t n) { return 1000.0 * static_cast<double>(n) / SdlAudio::kRate; }

// ALSA's library prints a screenful of its own when there is no sound card; we say it in
// one line. Its messages go through one handler, which this one replaces.
void SilentAlsaHandler(const char*, int, const char*, int, const char*, ...) {}

void* SilenceAlsa() {
  void* lib = SDL_LoadObject("libasound.so.2");
  if (!lib) return nullptr;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  auto set = reinterpret_cast<SetHandler>(SDL_LoadFunction(lib, "snd_lib_error_set_handler"));
  if (set) set(&SilentAlsaHandler);
  return lib;
}

}  // namespace

std::atomic<SdlAudio::Tap> SdlAudio::tap_{nullptr};

void SdlAudio::Start(bool verbose) {
  verbose_ = verbose;
  opener_ = SDL_CreateThread(&SdlAudio::OpenThread, "vumo audio open", this);
  opening_ = opener_ != nullptr;
  if (!opening_) Open();  // no thread to be had: open it here
}

int SdlAudio::OpenThread(void* self) {
  static_cast<SdlAudio*>(self)->Open();
  return 0;
}

void SdlAudio::Open() {
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kDeviceFrames;
  want.callback = &SdlAudio::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  alsa_ = SilenceAlsa();
  // No changes allowed: SDL converts to whatever the device plays.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      std::string error = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      std::fprintf(stderr, "vumo: no audio device (%s); playing silently\n", error.c_str());
      return;
    }
  } else {
    std::fprintf(stderr, "vumo: no audio device (%s); playing silently\n", SDL_GetError());
    return;
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  driver_ = driver ? driver : "?";
  size_t frames = have.samples ? have.samples : kDeviceFrames;
  // The ring holds what is due (the fill kept at the target) and the sound the machine
  // rendered ahead of the host, which the resampler leaves out of the fill: a callback takes
  // both. A device that asks for more at a time than we asked for is given a larger fill.
  const auto need = static_cast<int64_t>(frames + UsToSamples(kSlackUs)) - static_cast<int64_t>(UsToSamples(kLeadUs));
  size_t target = std::max(UsToSamples(kLagUs), static_cast<size_t>(std::max<int64_t>(need, 0)));
  size_t max_fill = std::max(MsToSamples(kMaxFillMs), target + 2 * frames);
  resampler_ = std::make_unique<DriftResampler>(target, max_fill, UsToSamples(kSlipUs));
  if (verbose_) {
    std::fprintf(stderr, "vumo: audio: %s, %d Hz, %zu frames a callback, ring target %.1f ms\n",
                 driver_.c_str(), kRate, frames, SamplesToMs(target));
  }
  ready_.store(true, std::memory_order_release);
  SDL_PauseAudioDevice(device_, 0);
}

void SdlAudio::Push(const int16_t* samples, size_t n, std::chrono::steady_clock::time_point due) {
  if (!ready_.load(std::memory_order_acquire)) return;
  // A device that has not called for sound lately (its start takes a second or two on a
  // sound server) would play what waits in the ring late, or cut it: it is not kept.
  const int64_t called = callback_ns_.load(std::memory_order_acquire);
  if (called == 0 || std::chrono::steady_clock::now().time_since_epoch().count() - called > int64_t{kDeviceStallMs} * 1000000) {
    waited_ += n;
    return;
  }
  size_t pushed = ring_.Push(samples, n);
  dropped_ += n - pushed;
  head_due_ns_.store(due.time_since_epoch().count(), std::memory_order_release);
}

void SdlAudio::Callback(void* self_ptr, uint8_t* stream, int len) {
  auto* self = static_cast<SdlAudio*>(self_ptr);
  auto* out = reinterpret_cast<int16_t*>(stream);
  size_t n = static_cast<size_t>(len) / sizeof(int16_t);
  ++self->callbacks_;
  const int64_t now_ns = std::chrono::steady_clock::now().time_since_epoch().count();
  self->callback_ns_.store(now_ns, std::memory_order_release);
  if (self->silent_.load(std::memory_order_acquire)) {
    std::memset(stream, 0, static_cast<size_t>(len));
    return;
  }
  // The machine renders up to a retrace ahead of the host: what is not due yet is not
  // counted in the fill the resampler keeps.
  const int64_t ahead_ns = self->head_due_ns_.load(std::memory_order_acquire) - now_ns;
  const size_t ahead = ahead_ns > 0 ? static_cast<size_t>(ahead_ns * kRate / 1000000000) : 0;
  self->resampler_->Render(self->ring_, out, n, now_ns, ahead);
  if (self->closing_.load(std::memory_order_acquire)) {
    // The program ends: one buffer's ramp down to silence.
    for (size_t i = 0; i < n; ++i)
      out[i] = static_cast<int16_t>(out[i] * static_cast<float>(n - 1 - i) / static_cast<float>(n));
    self->silent_.store(true, std::memory_order_release);
  }
  if (Tap tap = tap_.load(std::memory_order_acquire)) tap(out, n, self->resampler_->underruns());
}

void SdlAudio::Close() {
  if (opening_) {
    SDL_WaitThread(opener_, nullptr);
    opener_ = nullptr;
    opening_ = false;
  }
  if (alsa_) {
    SDL_UnloadObject(alsa_);
    alsa_ = nullptr;
  }
  if (device_ == 0) return;
  closing_.store(true, std::memory_order_release);
  for (int ms = 0; ms < kCloseWaitMs && !silent_.load(std::memory_order_acquire); ++ms) SDL_Delay(1);
  SDL_CloseAudioDevice(device_);  // waits for a running callback
  device_ = 0;
  if (verbose_) {
    const DriftResampler& r = *resampler_;
    std::fprintf(stderr,
                 "vumo: audio: %llu callbacks, %llu underruns, %llu cut back, %llu slips cut, %llu samples dropped, "
                 "%llu left out while the device waited, "
                 "fill %.1f..%.1f ms, after the first 5 s %.1f..%.1f ms (target %.1f), ratio %.6f, device %.0f "
                 "samples a second\n",
                 static_cast<unsigned long long>(callbacks_), static_cast<unsigned long long>(r.underruns()),
                 static_cast<unsigned long long>(r.skips()), static_cast<unsigned long long>(r.slips()),
                 static_cast<unsigned long long>(dropped_), static_cast<unsigned long long>(waited_),
                 r.min_fill() == SIZE_MAX ? 0.0 : SamplesToMs(r.min_fill()), SamplesToMs(r.max_fill()),
                 r.settled_min_fill() == SIZE_MAX ? 0.0 : SamplesToMs(r.settled_min_fill()),
                 SamplesToMs(r.settled_max_fill()),
                 SamplesToMs(r.target()), r.ratio(), r.device_rate());
  }
  ready_.store(false, std::memory_order_release);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace pc
