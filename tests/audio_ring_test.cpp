// The audio ring and its drift-correcting reader, as the SDL window's audio device and the
// page's audio callback play through them: order across the ring's wrap, a device that
// drifts against the host, priming, a stall's cut-back, a slipped device's cut-back, a
// callback larger than the fill taken from the sound not due yet, an underrun's fade, and a
// device's rate measured on the host's clock.
// Depends on: platform/audio_ring.h. Owns: no globals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/audio_ring.h"

namespace {

TEST(AudioRing, KeepsOrderAcrossTheWrapAndRefusesWhatDoesNotFit) {
  pc::SampleRing ring;
  std::vector<int16_t> in(pc::SampleRing::kCapacity + 100);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>(i * 7);
  EXPECT_EQ(ring.Push(in.data(), in.size()), pc::SampleRing::kCapacity);
  EXPECT_EQ(ring.Available(), pc::SampleRing::kCapacity);
  ring.Consume(pc::SampleRing::kCapacity - 10);
  // The next push wraps around the end of the buffer.
  EXPECT_EQ(ring.Push(in.data() + pc::SampleRing::kCapacity, 100), 100u);
  ASSERT_EQ(ring.Available(), 110u);
  for (size_t i = 0; i < 110; ++i)
    ASSERT_EQ(ring.At(i), in[pc::SampleRing::kCapacity - 10 + i]) << i;
}

// Plays a producer at producer_hz against a 48 kHz device taking 256 samples a callback,
// both in the same simulated time; returns the output and the fills seen at each callback.
// With host_clock the callbacks are stamped with that time, as the window's are. With a
// burst the producer runs ahead instead, as the window's machine does: at each burst's start
// it renders to the next one's, and the callback is told what is not due yet; the fills
// are then what is due.
struct Simulation {
  std::vector<int16_t> out;
  std::vector<size_t> fills;
};

Simulation Simulate(pc::DriftResampler& r, pc::SampleRing& ring, double producer_hz, double seconds,
                    double (*signal)(double), bool host_clock = false, double burst = 0) {
  constexpr int kFrames = 256;
  constexpr double kProducerStep = 1.0 / 5000;  // the machine's Halts push a few samples each
  Simulation sim;
  double produced_until = 0;
  uint64_t produced = 0;
  std::vector<int16_t> chunk, buf(kFrames);
  for (double t = 0; t < seconds; t += static_cast<double>(kFrames) / 48000) {
    const double until = burst > 0 ? (std::floor(t / burst) + 1) * burst : t;
    const double step = burst > 0 ? burst : kProducerStep;
    for (; produced_until < until; produced_until += step) {
      auto want = static_cast<uint64_t>((produced_until + step) * producer_hz);
      chunk.clear();
      for (; produced < want; ++produced) chunk.push_back(static_cast<int16_t>(signal(produced / producer_hz)));
      ring.Push(chunk.data(), chunk.size());
    }
    const auto ahead = static_cast<size_t>(std::max(0.0, produced_until - t) * producer_hz);
    sim.fills.push_back(ring.Available() - std::min(ahead, ring.Available()));
    r.Render(ring, buf.data(), buf.size(), host_clock ? static_cast<int64_t>(t * 1e9) : -1, ahead);
    sim.out.insert(sim.out.end(), buf.begin(), buf.end());
  }
  return sim;
}

double Sine(double t) { return 10000 * std::sin(2 * M_PI * 440 * t); }

TEST(DriftResampler, HoldsTheFillNearTheTargetForDevicesUpTo2000PpmOff) {
  // The device's clock against the host's, which the producer keeps: fast and slow, by
  // as much as a cheap card's crystal, steered by the fill alone or with the callbacks'
  // times on the host's clock; the producer steady, or a retrace (14.3 ms) ahead in bursts.
  struct Row {
    double ppm;
    bool host_clock;
    double burst;
  };
  constexpr double kRetrace = 449.0 * 800 / 25175000;
  const Row rows[] = {{2000, false, 0},       {-2000, false, 0},       {200, false, 0},
                      {-200, false, 0},       {2000, true, 0},         {-2000, true, 0},
                      {2000, true, kRetrace}, {-2000, false, kRetrace}, {0, false, kRetrace}};
  constexpr size_t kTarget = 480, kSlack = 144;  // 10 ms, and 3 ms either side
  constexpr size_t kSettled = 5 * 48000 / 256;    // callbacks in the first 5 s
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.ppm << " ppm" << (row.host_clock ? ", host clock" : "")
                                    << (row.burst > 0 ? ", a retrace ahead" : ""));
    pc::SampleRing ring;
    pc::DriftResampler r(kTarget, 1920);
    Simulation sim = Simulate(r, ring, 48000 * (1 - row.ppm * 1e-6), 60, &Sine, row.host_clock, row.burst);
    EXPECT_EQ(r.underruns(), 0u);
    EXPECT_EQ(r.skips(), 0u);
    for (size_t i = kSettled; i < sim.fills.size(); ++i) {
      ASSERT_GT(sim.fills[i], kTarget - kSlack) << "at " << i;
      ASSERT_LT(sim.fills[i], kTarget + kSlack) << "at " << i;
    }
    EXPECT_NEAR((r.ratio() - 1) * 1e6, -row.ppm, 60) << "the ratio matches the drift";
    // Linear interpolation of a 440 Hz tone moves by at most one step of the tone a sample.
    int max_step = 0;
    for (size_t i = sim.out.size() / 2; i + 1 < sim.out.size(); ++i)
      max_step = std::max(max_step, std::abs(sim.out[i + 1] - sim.out[i]));
    EXPECT_LE(max_step, 600);
    EXPECT_GE(max_step, 500);
  }
}

TEST(DriftResampler, WaitsForTheTargetThenFadesOutWhenTheRingRunsDry) {
  pc::SampleRing ring;
  pc::DriftResampler r(480, 1920);
  std::vector<int16_t> in(600, 20000), out(256);
  ring.Push(in.data(), 400);  // below the target: nothing plays yet
  r.Render(ring, out.data(), out.size());
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
  EXPECT_EQ(ring.Available(), 400u);
  ring.Push(in.data(), 200);
  std::vector<int16_t> all;
  for (int i = 0; i < 6; ++i) {
    r.Render(ring, out.data(), out.size());
    all.insert(all.end(), out.begin(), out.end());
  }
  EXPECT_EQ(r.underruns(), 1u);
  // In and out without a jump: a fade in from silence, the level, then a decay to silence.
  int max_step = 0;
  for (size_t i = 0; i + 1 < all.size(); ++i) max_step = std::max(max_step, std::abs(all[i + 1] - all[i]));
  EXPECT_LE(max_step, 20000 / pc::DriftResampler::kFadeSamples + 2);
  EXPECT_EQ(all[200], 20000);
  EXPECT_LT(std::abs(all.back()), 20000 / 10);
}

TEST(DriftResampler, StartsAtTheTargetAndCutsBackAFillLeftByAStall) {
  pc::SampleRing ring;
  pc::DriftResampler r(480, 1920);
  std::vector<int16_t> in(3000, 100), out(256);
  // More than the target came while it waited to start: it starts from the target.
  ring.Push(in.data(), 700);
  r.Render(ring, out.data(), out.size());
  EXPECT_EQ(r.skips(), 0u);
  EXPECT_NEAR(static_cast<double>(ring.Available()), 480 - 256, 2);
  // Playing, the host stalled and the ring filled past max_fill: cut back to the target.
  ring.Push(in.data(), in.size());
  r.Render(ring, out.data(), out.size());
  EXPECT_EQ(r.skips(), 1u);
  EXPECT_NEAR(static_cast<double>(ring.Available()), 480 - 256, 2);
}

// Plays a producer that renders a retrace ahead in bursts, as the window's machine does (up
// to the first retrace after the host's now and the lead), against callbacks of `frames`
// samples at the given host times (seconds); returns the fill (what is due and not played)
// at each callback.
std::vector<size_t> PlayAt(pc::DriftResampler& r, const std::vector<double>& times, size_t frames = 256, double lead = 0) {
  constexpr double kRetrace = 449.0 * 800 / 25175000;
  pc::SampleRing ring;
  std::vector<int16_t> chunk, buf(frames);
  std::vector<size_t> fills;
  double produced_until = 0;
  uint64_t produced = 0;
  for (double t : times) {
    for (; produced_until <= t + lead; produced_until += kRetrace) {
      const auto want = static_cast<uint64_t>((produced_until + kRetrace) * 48000);
      chunk.assign(want - produced, 1000);
      produced = want;
      ring.Push(chunk.data(), chunk.size());
    }
    const auto ahead = std::min(ring.Available(), static_cast<size_t>((produced_until - t) * 48000));
    fills.push_back(ring.Available() - ahead);
    r.Render(ring, buf.data(), buf.size(), static_cast<int64_t>(t * 1e9), ahead);
  }
  return fills;
}

TEST(DriftResampler, CutsBackADeviceThatSlippedButNotOneThatCatchesUp) {
  // A device that stops for 20 ms and goes on from where it was leaves every later sound
  // 20 ms late until it is cut back; one that comes 10 ms late and then catches up, or
  // whose callbacks come 1.2 ms early and late by turns, keeps time and is left alone.
  constexpr double kPeriod = 256.0 / 48000;
  constexpr int kCallbacks = 1500;    // 8 s
  constexpr int kAt = 600;            // the odd callback, 3.2 s in, once the rate is known
  constexpr size_t kTarget = 400, kSlack = 144;  // 3 ms either side
  constexpr size_t kSlip = 96;
  enum class Device { kSlips, kLateOnce, kJitters };
  struct Row {
    Device device;
    size_t slip;
    uint64_t slips;
    bool settles;  // the fill is back within 3 ms of the target 100 ms after kAt
  };
  const Row rows[] = {{Device::kSlips, kSlip, 1, true},     {Device::kSlips, 0, 0, false},
                      {Device::kLateOnce, kSlip, 0, true},  {Device::kJitters, kSlip, 0, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "device " << static_cast<int>(row.device) << ", slip " << row.slip);
    std::vector<double> times;
    for (int k = 0; k < kCallbacks; ++k) {
      double t = k * kPeriod;
      if (row.device == Device::kSlips && k >= kAt) t += 0.020;
      if (row.device == Device::kLateOnce && k >= kAt) t = std::max(t, kAt * kPeriod + 0.010);
      if (row.device == Device::kJitters) t += (k % 2 ? 0.0012 : -0.0012);
      times.push_back(t);
    }
    pc::DriftResampler r(kTarget, 1920, row.slip);
    const std::vector<size_t> fills = PlayAt(r, times);
    if (row.slip > 0) {
      EXPECT_EQ(r.underruns(), 0u);  // without the cut the slip also reads as a slower device
    }
    EXPECT_EQ(r.skips(), 0u);
    EXPECT_EQ(r.slips(), row.slips);
    bool settled = true;
    for (int k = kAt + static_cast<int>(0.1 / kPeriod); k < kCallbacks; ++k)
      settled = settled && fills[static_cast<size_t>(k)] > kTarget - kSlack && fills[static_cast<size_t>(k)] < kTarget + kSlack;
    EXPECT_EQ(settled, row.settles);
  }
}

TEST(DriftResampler, TakesWhatIsNotDueYetForACallbackLargerThanItsFill) {
  // The window's device: callbacks of 512 samples (10.7 ms) and a fill of 8 ms; the rest of
  // each callback is sound not due yet, there as long as the machine renders far enough
  // ahead (the host's lead before each retrace) and not otherwise.
  struct Row {
    double lead;
    bool dry;
  };
  const Row rows[] = {{0.00967, false}, {0.0, true}};
  constexpr double kPeriod = 512.0 / 48000;
  constexpr size_t kTarget = 384, kSlack = 144;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "lead " << row.lead);
    std::vector<double> times;
    for (int k = 0; k < 800; ++k) times.push_back(k * kPeriod);
    pc::DriftResampler r(kTarget, 1920, 96);
    const std::vector<size_t> fills = PlayAt(r, times, 512, row.lead);
    EXPECT_EQ(r.underruns() > 0, row.dry);
    if (!row.dry) {
      for (size_t k = 5 * 48000 / 512; k < fills.size(); ++k) {
        ASSERT_GT(fills[k], kTarget - kSlack) << "at " << k;
        ASSERT_LT(fills[k], kTarget + kSlack) << "at " << k;
      }
      EXPECT_EQ(r.slips(), 0u);
    }
  }
}

TEST(DriftResampler, FollowsTheDevicesRateMeasuredOnTheHostsClock) {
  // A device taking 4.7% more than 48 kHz, as SDL's dummy driver does,
  // far past what the fill's steering alone follows: with the host's clock given, the ratio
  // becomes the rates' ratio and the ring neither runs dry nor fills once it is measured.
  pc::SampleRing ring;
  pc::DriftResampler r(480, 1920);
  constexpr double kDeviceHz = 50250;
  constexpr int kFrames = 256;
  std::vector<int16_t> chunk, buf(kFrames);
  double produced_until = 0;
  uint64_t produced = 0, underruns_measured = 0;
  for (double t = 0; t < 20; t += kFrames / kDeviceHz) {
    for (; produced_until < t; produced_until += 1.0 / 5000) {
      const auto want = static_cast<uint64_t>((produced_until + 1.0 / 5000) * 48000);
      chunk.assign(want - produced, 1000);
      produced = want;
      ring.Push(chunk.data(), chunk.size());
    }
    if (t > 3 && underruns_measured == 0) underruns_measured = r.underruns();
    r.Render(ring, buf.data(), buf.size(), static_cast<int64_t>(t * 1e9));
  }
  EXPECT_NEAR(r.device_rate(), kDeviceHz, 5);
  EXPECT_NEAR(r.ratio(), 48000 / kDeviceHz, 2e-4);
  EXPECT_EQ(r.underruns(), underruns_measured) << "no underrun once the rate is known";
  EXPECT_EQ(r.skips(), 0u);
}

}  // namespace
