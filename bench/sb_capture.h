// What the benchmarks of the Sound Blaster's sound share (bench_dac_images,
// bench_sound_length): the card started the way the game starts it, on the headless machine
// with its sound captured to a WAV file, every sample the DSP outputs seen on its way to the
// mixer; the timer's ticks waited for; and the capture read back.
// Depends on: sound/sound.h, input/timer.h, base/config.h, base/counters.h, platform/dos.h,
// platform/machine.h, the headless front end. Owns: no globals.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/counters.h"
#include "input/timer.h"
#include "platform/dos.h"
#include "platform/headless/headless_host.h"
#include "platform/machine.h"
#include "sound/sound.h"

namespace vumo_bench {

constexpr int kTimerHz = 5000;  // what the game asks: divisor 238

// The headless machine capturing its sound into capture_dir, the effects of snd loaded and
// the Sound Blaster on as the game starts it (the timer at kTimerHz, the DSP reset, its
// speaker on); tap sees every sample the DSP outputs, before the mixer does. False after a
// line on stderr naming program.
inline bool StartSoundBlaster(const char* program, const char* snd, const std::string& capture_dir,
                              std::function<void(pc::Cycles when, uint8_t level)> tap) {
  setenv("VUMO_CAPTURE", capture_dir.c_str(), 1);
  pc::Machine::PowerOn(pc::CreateHeadlessHost());
  if (!LoadSounds(snd)) {
    std::fprintf(stderr, "%s: cannot load the effects from %s\n", program, snd);
    return false;
  }
  pc::Machine& m = pc::Machine::Get();
  if (m.sb.base() == pc::SoundBlaster::kNoCard) {
    std::fprintf(stderr, "%s: the machine has no Sound Blaster (VUMO_SB)\n", program);
    return false;
  }
  m.sb.set_output([&m, tap = std::move(tap)](pc::Cycles when, uint8_t level) {
    tap(when, level);
    m.mixer.Dac(when, level);
  });
  OrvoConfig.SoundType = kSoundBlaster;
  OrvoConfig.SoundError = False;
  InitTimer(&Timer_Rtn, kTimerHz);
  if (InitDSP(static_cast<short>(m.sb.base())) != 0) {
    std::fprintf(stderr, "%s: the DSP at %XH did not answer\n", program, m.sb.base());
    KillTimer();
    return false;
  }
  TurnOnSpeaker();
  return true;
}

// Halts until the game's timer ticked n times more.
inline void WaitTicks(int n) {
  const int32_t target = GameCounter + n;
  while (GameCounter < target) Halt();
}

struct Capture {
  std::vector<int16_t> pcm;
  int rate = 0;
};

inline uint32_t U32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// A 16-bit mono PCM capture, its chunks found wherever they are; empty when it is not one.
inline Capture ReadCapture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Capture w;
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return w;
  bool format_ok = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id = b.substr(at, 4);
    const size_t size = U32(b, at + 4), body = at + 8;
    if (id == "fmt " && size >= 16 && body + 16 <= b.size()) {
      const unsigned format = static_cast<uint8_t>(b[body]) | static_cast<uint8_t>(b[body + 1]) << 8;
      const unsigned channels = static_cast<uint8_t>(b[body + 2]) | static_cast<uint8_t>(b[body + 3]) << 8;
      const unsigned bits = static_cast<uint8_t>(b[body + 14]) | static_cast<uint8_t>(b[body + 15]) << 8;
      w.rate = static_cast<int>(U32(b, body + 4));
      format_ok = format == 1 && channels == 1 && bits == 16;
    } else if (id == "data" && format_ok) {
      const size_t n = std::min(size, b.size() - body) / 2;
      w.pcm.resize(n);
      for (size_t i = 0; i < n; ++i)
        w.pcm[i] = static_cast<int16_t>(static_cast<uint8_t>(b[body + 2 * i]) | static_cast<uint8_t>(b[body + 2 * i + 1]) << 8);
      return w;
    }
    at = body + size + (size & 1);
  }
  w.pcm.clear();
  return w;
}

}  // namespace vumo_bench
