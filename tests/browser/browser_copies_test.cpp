// The browser's copies of the SDL front end's parts that need no SDL do what the originals
// do: the audio ring and drift resampler play the same samples through priming, drift, a
// stall's cut-back and an underrun; the sharp scaler gives the same pixels at any size.
// (The copies go when those parts move to platform/ for both front ends.)
// Depends on: platform/browser/audio_ring.h, sharp_scaler.h, platform/sdl/sdl_audio.h and
// sdl_video.h (their SDL-free parts). Owns: no globals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/browser/audio_ring.h"
#include "platform/browser/sharp_scaler.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_video.h"

namespace {

TEST(BrowserCopies, TheAudioRingPlaysWhatTheSdlFrontEndPlays) {
  pc::SampleRing ring;
  pc::DriftResampler original(1264, 3312);
  pc::sdl_copy::SampleRing copy_ring;
  pc::sdl_copy::DriftResampler copy(1264, 3312);
  constexpr size_t kFrames = 1024;  // the page's callback
  std::vector<int16_t> chunk, a(kFrames), b(kFrames);
  uint64_t produced = 0;
  for (int call = 0; call < 3000; ++call) {
    // The machine runs 150 ppm slow against the device, stalls at call 1000 (a burst after
    // it) and stops feeding for a while at call 2000.
    const uint64_t due = static_cast<uint64_t>(std::llround((call + 1) * kFrames * (1 - 150e-6))) + (call >= 1000 ? 4000 : 0);
    size_t n = call >= 2000 && call < 2010 ? 0 : static_cast<size_t>(due - produced);
    chunk.resize(n);
    for (size_t i = 0; i < n; ++i) chunk[i] = static_cast<int16_t>(8000 * std::sin(0.05 * static_cast<double>(produced + i)));
    produced += n;
    ASSERT_EQ(ring.Push(chunk.data(), n), copy_ring.Push(chunk.data(), n)) << call;
    // The callbacks' times: 21.3 ms apart, and 0.2% slow against the host after call 500.
    const int64_t now_ns = static_cast<int64_t>(call) * 21333333 + (call > 500 ? (call - 500) * 42667 : 0);
    original.Render(ring, a.data(), kFrames, now_ns);
    copy.Render(copy_ring, b.data(), kFrames, now_ns);
    ASSERT_EQ(a, b) << "callback " << call;
  }
  // Both paths were taken: a burst was cut back, the pause ran dry.
  EXPECT_GE(original.skips(), 1u);
  EXPECT_GE(original.underruns(), 1u);
  EXPECT_EQ(copy.skips(), original.skips());
  EXPECT_EQ(copy.underruns(), original.underruns());
  EXPECT_EQ(copy.ratio(), original.ratio());
  EXPECT_EQ(copy.device_rate(), original.device_rate());
  EXPECT_NE(original.device_rate(), pc::DriftResampler::kRate) << "the rate was measured";
}

TEST(BrowserCopies, TheSharpScalerScalesAsTheSdlFrontEndDoes) {
  std::mt19937 random(7);
  std::vector<uint8_t> picture(pc::kScreenBytes);
  for (uint8_t& p : picture) p = static_cast<uint8_t>(random());
  std::vector<uint32_t> lut(256);
  for (uint32_t& c : lut) c = random() | 0xFF000000u;
  // Canvases smaller than the picture, exactly twice it, and in between (an 800 x 600 page).
  for (auto [w, h] : {std::pair{200, 150}, std::pair{640, 400}, std::pair{684, 513}, std::pair{1440, 1080}}) {
    pc::SharpScaler original;
    pc::sdl_copy::SharpScaler copy;
    original.Configure(w, h);
    copy.Configure(w, h);
    original.Expand(picture.data(), lut.data(), 0, pc::kScreenHeight);
    copy.Expand(picture.data(), lut.data(), 0, pc::kScreenHeight);
    std::vector<uint32_t> a(static_cast<size_t>(w) * h), b(a.size());
    original.Render(0, h, a.data(), static_cast<size_t>(w));
    copy.Render(0, h, b.data(), static_cast<size_t>(w));
    ASSERT_EQ(a, b) << w << " x " << h;
    int y0, y1, z0, z1;
    original.OutputRows(57, 58, &y0, &y1);
    copy.OutputRows(57, 58, &z0, &z1);
    EXPECT_EQ(y0, z0);
    EXPECT_EQ(y1, z1);
  }
}

}  // namespace
