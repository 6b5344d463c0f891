// Tests of the machine's sound output: exact sample counts and timing, silence, the DC
// blocker's cut-off, the DAC's image filter and its passband, the speaker's band limit,
// saturation, the event queue and the taking of samples.
// Depends on: platform/mixer.h, GoogleTest. Owns: no globals.
#include "platform/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace pc {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr Cycles kTickCycles = 238;  // the game's timer divisor: DAC bytes at about 5013 Hz

// Renders up to `until` and takes everything rendered so far.
std::vector<int16_t> RenderAll(Mixer& m, Cycles until) {
  m.RenderTo(until);
  std::vector<int16_t> out(m.available());
  EXPECT_EQ(m.Take(out.data(), out.size()), out.size());
  return out;
}

// Amplitude of the component at hz in samples [from, from + n), Hann-windowed (Goertzel).
double Amplitude(const std::vector<int16_t>& s, size_t from, size_t n, double hz, int rate) {
  double w = 2.0 * kPi * hz / rate;
  double coeff = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0, wsum = 0;
  for (size_t i = 0; i < n; ++i) {
    double win = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n));
    wsum += win;
    double s0 = s[from + i] * win + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  double re = s1 - s2 * std::cos(w);
  double im = s2 * std::sin(w);
  return 2.0 * std::sqrt(re * re + im * im) / wsum;
}

double Db(double a, double b) { return 20.0 * std::log10(a / b); }

// A pseudo-random but fixed stream of DAC bytes and speaker changes, fed through `feed`.
void FeedMix(Cycles end, const std::function<void(bool dac, Cycles when, uint32_t v)>& feed) {
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (Cycles t = 0; t < end; t += kTickCycles) {
    feed(true, t + next() % 5, next() & 0xFF);
    if (next() % 97 == 0) feed(false, t + 100, (next() % 8) ? 300 + next() % 3000 : 0);
  }
}

TEST(MixerTest, SampleCountIsExactAtEveryRate) {
  struct Case { int rate; Cycles until; uint64_t samples; };
  const Case cases[] = {
      {48000, kPitHz * 10, 480000},
      {44100, kPitHz * 10, 441000},
      {22050, kPitHz * 3, 66150},
      {48000, 0, 0},
      {48000, 1, 1},                  // sample 0 stands for time 0
      {48000, 25, 2},                 // sample 1 at 24.86 cycles
      {11025, kPitHz * 7 + 1, 77176}, // one past a second mark: the sample there is included
  };
  for (const Case& c : cases) {
    for (bool sounding : {false, true}) {  // silence is reckoned in bulk, sound sample by sample
      Mixer m(c.rate);
      if (sounding) m.Dac(0, 200);
      m.RenderTo(c.until);
      EXPECT_EQ(m.rendered(), c.samples) << c.rate << " Hz to " << c.until;
      EXPECT_EQ(m.available(), c.samples);
    }
  }
}

TEST(MixerTest, UnevenStepsRenderTheSameSamplesAsOneStep) {
  const Cycles end = kPitHz * 4;
  Mixer whole(44100);
  FeedMix(end, [&](bool dac, Cycles t, uint32_t v) {
    if (dac) whole.Dac(t, static_cast<uint8_t>(v)); else whole.Tone(t, v);
  });
  std::vector<int16_t> one = RenderAll(whole, end);

  Mixer steps(44100);
  std::vector<int16_t> many;
  uint32_t seed = 7;
  Cycles rendered_to = 0;
  auto step_to = [&](Cycles t) {
    while (rendered_to < t) {
      seed = seed * 1103515245u + 12345u;
      rendered_to = std::min(t, rendered_to + (seed >> 16) % 60);  // steps of 0 to 59 cycles
      steps.RenderTo(rendered_to);
      // No drift: the count always matches the elapsed time within one sample.
      double exact = static_cast<double>(rendered_to) * 44100.0 / kPitHz;
      ASSERT_LE(std::fabs(static_cast<double>(steps.rendered()) - exact), 1.0);
      std::vector<int16_t> got(steps.available());
      steps.Take(got.data(), got.size());
      many.insert(many.end(), got.begin(), got.end());
    }
  };
  FeedMix(end, [&](bool dac, Cycles t, uint32_t v) {
    step_to(t);
    if (dac) steps.Dac(t, static_cast<uint8_t>(v)); else steps.Tone(t, v);
  });
  step_to(end);
  ASSERT_EQ(many.size(), one.size());
  EXPECT_TRUE(many == one);
  EXPECT_NE(*std::max_element(one.begin(), one.end()), 0);
}

TEST(MixerTest, AChangeSoundsFromTheFirstSampleWhoseSpanHoldsIt) {
  // Sample n covers machine time [t(n-1), t(n)): a step at `when` first shows in sample
  // floor(when x rate / 1193181) + 1, however far from power-on.
  struct Case { int rate; Cycles when; };
  const Case cases[] = {{48000, 1000003}, {44100, 1000003}, {48000, kPitHz * 120 + 77},
                        {22050, kPitHz * 31}, {48000, 0}};
  for (const Case& c : cases) {
    Mixer m(c.rate);
    m.Dac(c.when, 255);
    const uint64_t expected = c.when * static_cast<uint64_t>(c.rate) / kPitHz + 1;
    uint64_t taken = 0, first = UINT64_MAX;
    int16_t value = 0;
    std::vector<int16_t> buf(1 << 16);
    for (Cycles t = 0; first == UINT64_MAX && t < c.when + kPitHz;) {
      t += kPitHz / 2;
      m.RenderTo(t);
      while (size_t k = m.Take(buf.data(), buf.size())) {
        for (size_t i = 0; i < k && first == UINT64_MAX; ++i)
          if (buf[i] != 0) first = taken + i, value = buf[i];
        taken += k;
      }
    }
    EXPECT_EQ(first, expected) << c.rate << " Hz, step at " << c.when;
    EXPECT_GT(value, 0);
  }
}

TEST(MixerTest, AMachineThatMakesNoSoundRendersExactZeros) {
  struct Case { const char* name; std::function<void(Mixer&)> feed; };
  const Case cases[] = {
      {"nothing", [](Mixer&) {}},
      {"idle DAC bytes",
       [](Mixer& m) { for (Cycles t = 0; t < kPitHz; t += kTickCycles) m.Dac(t, 128); }},
      {"speaker off", [](Mixer& m) { for (Cycles t = 0; t < kPitHz; t += 9999) m.Tone(t, 0); }},
  };
  for (const Case& c : cases) {
    Mixer m;
    c.feed(m);
    std::vector<int16_t> s = RenderAll(m, kPitHz * 2);
    ASSERT_EQ(s.size(), 96000u) << c.name;
    EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](int16_t v) { return v == 0; })) << c.name;
  }
}

TEST(MixerTest, SoundThatEndsSettlesToExactZeros) {
  // A held DAC level is DC and is removed; a stopped tone and a DAC back at 128 ring out.
  struct Case { const char* name; std::function<void(Mixer&)> feed; };
  const Case cases[] = {
      {"DAC held at 200", [](Mixer& m) { m.Dac(1000, 200); }},
      {"DAC held at 0", [](Mixer& m) { m.Dac(1000, 0); }},
      {"DAC square, then idle",
       [](Mixer& m) {
         for (Cycles t = 0; t < kPitHz / 2; t += kTickCycles) m.Dac(t, (t / 600) % 2 ? 250 : 5);
         m.Dac(kPitHz / 2, 128);
       }},
      {"speaker tone, then off",
       [](Mixer& m) { m.Tone(500, 1193); m.Tone(kPitHz / 2, 0); }},
  };
  for (const Case& c : cases) {
    Mixer m;
    c.feed(m);
    std::vector<int16_t> s = RenderAll(m, kPitHz * 3);
    ASSERT_EQ(s.size(), 144000u);
    int peak = 0;
    for (size_t i = 0; i < 4800; ++i) peak = std::max(peak, std::abs(int{s[i]}));
    EXPECT_GT(peak, 3000) << c.name << ": the sound itself got through";
    EXPECT_TRUE(std::all_of(s.begin() + 96000, s.end(), [](int16_t v) { return v == 0; }))
        << c.name;
  }
}

TEST(MixerTest, DacStepsKeepTheirToneAndLoseTheirImages) {
  // The game's way of playing a 1000 Hz square: one DAC byte per timer tick.
  const double tick_hz = static_cast<double>(kPitHz) / kTickCycles;
  const int amp = 100;  // levels either side of 128
  Mixer m;
  for (Cycles t = 0; t < kPitHz * 2; t += kTickCycles)
    m.Dac(t, static_cast<uint8_t>((t * 1000 % kPitHz) < kPitHz / 2 ? 128 + amp : 128 - amp));
  std::vector<int16_t> s = RenderAll(m, kPitHz * 2);
  const size_t from = 24000, n = 48000;

  // The held steps weigh the fundamental by sinc(1000 / 5013).
  double x = kPi * 1000.0 / tick_hz;
  double expected = 4.0 / kPi * amp * 0.7 * 32767.0 / 128.0 * std::sin(x) / x;
  double fundamental = Amplitude(s, from, n, 1000.0, 48000);
  EXPECT_NEAR(Db(fundamental, expected), 0.0, 1.0);

  // Images of the fundamental around multiples of the tick rate. Held steps alone leave
  // them about 16, 19 and 21 dB down; the card's filter takes them much further.
  struct Image { double hz; double min_db; };
  const Image images[] = {{tick_hz + 1000, 25}, {2 * tick_hz - 1000, 45}, {2 * tick_hz + 1000, 55}};
  for (const Image& im : images) {
    double a = Amplitude(s, from, n, im.hz, 48000);
    EXPECT_GT(Db(fundamental, a), im.min_db) << im.hz << " Hz";
  }
}

// A sine of the given amplitude in DAC levels, one byte per timer tick as the game plays.
std::vector<int16_t> DacSine(double hz, int amp, Cycles until) {
  Mixer m;
  for (Cycles t = 0; t < until; t += kTickCycles)
    m.Dac(t, static_cast<uint8_t>(std::lround(128 + amp * std::sin(2 * kPi * hz * static_cast<double>(t) / kPitHz))));
  return RenderAll(m, until);
}

double Sinc(double x) { return x == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x); }

TEST(MixerTest, DacTonesUpTo2400HzKeepTheirLevelAndLoseTheirImages) {
  // Everything the card plays lies below half the tick rate; each tone's first images, at the
  // tick rate minus and plus the tone, stand some 1 to 30 dB below it in the held steps.
  // The output filter keeps the tone as the hold left it and takes the images 55 dB down.
  const double tick_hz = static_cast<double>(kPitHz) / kTickCycles;
  const size_t from = 24000, n = 48000;
  const std::vector<int16_t> ref = DacSine(300, 100, kPitHz * 3 / 2);
  const double ref_level = Amplitude(ref, from, n, 300, 48000) / Sinc(300 / tick_hz);
  for (double hz : {100.0, 1000.0, 1800.0, 2200.0, 2300.0, 2400.0}) {
    const std::vector<int16_t> s = DacSine(hz, 100, kPitHz * 3 / 2);
    const double tone = Amplitude(s, from, n, hz, 48000);
    EXPECT_NEAR(Db(tone / Sinc(hz / tick_hz), ref_level), 0.0, 0.35) << hz << " Hz";
    EXPECT_GT(Db(tone, Amplitude(s, from, n, tick_hz - hz, 48000)), 55.0) << hz << " Hz, image below";
    EXPECT_GT(Db(tone, Amplitude(s, from, n, tick_hz + hz, 48000)), 55.0) << hz << " Hz, image above";
  }
}

TEST(MixerTest, TheDcBlockerCutsBelow20Hz) {
  // The output's coupling capacitor: a first-order high-pass at 20 Hz, 3 dB down there, and
  // nothing to speak of on the game's lowest tones, about 30 Hz and up.
  const size_t from = 48000, n = 96000;  // settled after a second, judged over two
  const double ref = Amplitude(DacSine(300, 100, kPitHz * 3), from, n, 300, 48000);
  for (double hz : {10.0, 20.0, 40.0, 80.0}) {
    const double expected = Db(hz / std::hypot(hz, 20.0), 300 / std::hypot(300.0, 20.0));
    EXPECT_NEAR(Db(Amplitude(DacSine(hz, 100, kPitHz * 3), from, n, hz, 48000), ref), expected, 0.3) << hz << " Hz";
  }
}

TEST(MixerTest, SpeakerToneHasItsFundamentalAndHarmonics) {
  // 1998.6 Hz and 3099.2 Hz; the third harmonic of the latter sits near the 10 kHz band
  // limit and loses what a fourth-order Butterworth takes there.
  const uint32_t divisors[] = {597, 385};
  for (uint32_t divisor : divisors) {
    const double f = static_cast<double>(kPitHz) / divisor;
    Mixer m;
    m.Tone(0, divisor);
    std::vector<int16_t> s = RenderAll(m, kPitHz * 2);
    double fundamental = Amplitude(s, 24000, 48000, f, 48000);
    EXPECT_NEAR(Db(fundamental, 4.0 / kPi * 9830), 0.0, 1.0) << f << " Hz";
    double third = Amplitude(s, 24000, 48000, 3 * f, 48000);
    double band_limit_db = 10.0 * std::log10(1.0 + std::pow(3 * f / 10000.0, 8));
    EXPECT_NEAR(Db(fundamental, third), Db(3, 1) + band_limit_db, 1.0) << f << " Hz";
  }
}

// A square sampled with no band limit, as a naive speaker would render it.
std::vector<int16_t> NaiveSquare(uint32_t divisor, size_t samples, int rate) {
  std::vector<int16_t> s(samples);
  const uint64_t period = uint64_t{divisor} * static_cast<uint64_t>(rate);  // in 1/rate cycles
  for (size_t n = 0; n < samples; ++n)
    s[n] = (n * kPitHz % period) * 2 < period ? 9830 : -9830;
  return s;
}

TEST(MixerTest, SpeakerSquareDoesNotAlias) {
  // At 3099.2 Hz the harmonics above 24 kHz fold to about halfway between the tone's own
  // harmonics, where a naive square has them only 20 to 31 dB below the fundamental.
  const uint32_t divisor = 385;
  const double f = static_cast<double>(kPitHz) / divisor;
  Mixer m;
  m.Tone(0, divisor);
  std::vector<int16_t> s = RenderAll(m, kPitHz * 2);
  std::vector<int16_t> naive = NaiveSquare(divisor, s.size(), 48000);
  const size_t from = 24000, n = 48000;
  double fundamental = Amplitude(s, from, n, f, 48000);
  int checked = 0;
  for (int k = 9; k < 40; k += 2) {
    double alias = std::fmod(k * f, 48000.0);
    if (alias > 24000.0) alias = 48000.0 - alias;
    if (alias < 500.0 || alias > 20000.0 || std::fabs(std::fmod(alias, 2 * f) - f) < 300.0)
      continue;
    double ours = Amplitude(s, from, n, alias, 48000);
    double theirs = Amplitude(naive, from, n, alias, 48000);
    EXPECT_GT(Db(theirs, ours), 40.0) << "harmonic " << k << " at " << alias << " Hz";
    EXPECT_GT(Db(fundamental, ours), 60.0) << "harmonic " << k << " at " << alias << " Hz";
    ++checked;
  }
  EXPECT_GE(checked, 8);
}

TEST(MixerTest, ANewCountRestartsTheSquareAtItsStamp) {
  // The sound path is linear short of rounding: a tone that changes at T is the first tone
  // stopped at T plus the second started at T, each from its own stamp.
  const Cycles at = kPitHz / 3 + 7;
  Mixer changed, stopped, started;
  changed.Tone(0, 1500);
  changed.Tone(at, 2711);
  stopped.Tone(0, 1500);
  stopped.Tone(at, 0);
  started.Tone(at, 2711);
  std::vector<int16_t> a = RenderAll(changed, kPitHz), b = RenderAll(stopped, kPitHz),
                       c = RenderAll(started, kPitHz);
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i] - c[i]));
  EXPECT_LE(worst, 1);

  // The same count again changes nothing: the square runs on.
  Mixer again, once;
  again.Tone(0, 1500);
  again.Tone(at, 1500);
  once.Tone(0, 1500);
  EXPECT_TRUE(RenderAll(again, kPitHz) == RenderAll(once, kPitHz));
}

TEST(MixerTest, FullScaleDacAndSpeakerSaturateInsteadOfWrapping) {
  struct Case { uint8_t from, to; int16_t rail; };
  const Case cases[] = {{0, 255, 32767}, {255, 0, -32768}};
  for (const Case& c : cases) {
    Mixer m;
    m.Dac(0, c.from);
    m.Dac(kPitHz, c.to);  // a second later the DC blocker has settled on the first level
    m.Tone(kPitHz, 2000);
    std::vector<int16_t> s = RenderAll(m, kPitHz * 3 / 2);
    EXPECT_EQ(c.rail > 0 ? *std::max_element(s.begin(), s.end())
                         : *std::min_element(s.begin(), s.end()),
              c.rail);
    for (size_t i = 1; i < s.size(); ++i)
      ASSERT_LT(std::abs(s[i] - s[i - 1]), 20000) << "jump at sample " << i;
  }
}

TEST(MixerTest, ChangesPastTheQueueCapacityAreKept) {
  // Three queues' worth of changes, a few sharing a time, with no render between them.
  auto feed = [](Mixer& m, const std::function<void(Cycles)>& after) {
    for (int i = 0; i < 3 * Mixer::kEventCapacity; ++i) {
      Cycles t = static_cast<Cycles>(i / 2) * 5;
      if (i % 50 == 0) {
        m.Tone(t, 200 + i % 700);
      } else {
        m.Dac(t, static_cast<uint8_t>(i * 37));
      }
      after(t);
    }
  };
  Mixer queued, flushed;
  feed(queued, [](Cycles) {});
  feed(flushed, [&](Cycles t) { flushed.RenderTo(t); });
  const Cycles end = 3 * Mixer::kEventCapacity * 5;
  std::vector<int16_t> a = RenderAll(queued, end), b = RenderAll(flushed, end);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_TRUE(a == b);
  EXPECT_GT(*std::max_element(a.begin(), a.end()), 1000);
}

TEST(MixerTest, TakeHandsOutSamplesInOrderAcrossPartialTakes) {
  const Cycles end = kPitHz * 2;
  auto feed = [](Mixer& m) {
    for (Cycles t = 0; t < end; t += kTickCycles) m.Dac(t, static_cast<uint8_t>(t * 7 / 13));
  };
  Mixer ref;
  feed(ref);
  std::vector<int16_t> want = RenderAll(ref, end);

  Mixer m;
  feed(m);
  std::vector<int16_t> got;
  const size_t sizes[] = {0, 1, 2, 7, 64, 1000, 5000, 20000};
  std::vector<int16_t> buf(20000);
  Cycles t = 0;
  for (int i = 0; t < end; ++i) {
    t = std::min(end, t + 7919);
    m.RenderTo(t);
    size_t before = m.available();
    size_t k = m.Take(buf.data(), sizes[i % 8]);
    EXPECT_EQ(k, std::min(before, sizes[i % 8]));
    EXPECT_EQ(m.available(), before - k);
    got.insert(got.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(k));
  }
  while (size_t k = m.Take(buf.data(), 333)) got.insert(got.end(), buf.begin(), buf.begin() + k);
  EXPECT_EQ(m.Take(buf.data(), buf.size()), 0u);
  EXPECT_TRUE(got == want);
}

}  // namespace
}  // namespace pc
