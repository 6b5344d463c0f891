// The machine's sound output: turns the stamped Sound Blaster levels and PC speaker tones into
// 16-bit mono samples at the output rate, in machine time, with exact integer timekeeping.
// Depends on: mixer.h, clock.h, <cmath>, <complex>. Owns: no globals.
//
// Time inside a sample is counted in ticks of 1 / (2 x rate x kOversample) cycles, so that
// cycle stamps, the speaker's half-period edges (divisor / 2 cycles, odd divisors too) and the
// speaker's oversampled sub-samples all fall on whole ticks: every area below is an exact
// integer, filters step only at sample ends, and a render cut into any pieces gives the same
// samples to the bit.
#include "platform/mixer.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace pc {

namespace {

constexpr int kOversample = 4;                              // speaker sub-samples per sample
constexpr int64_t kSubTicks = 2 * int64_t{kPitHz};          // ticks in one sub-sample
constexpr int64_t kSampleTicks = kOversample * kSubTicks;   // ticks in one output sample
constexpr int kMinRate = 1000;       // slowest output the filters are made for
constexpr int kMaxRate = 1000000;    // fastest: a sample still spans at least one cycle
constexpr double kFullScale = 32767.0;
constexpr double kDacScale = 0.7 * kFullScale / 128.0;  // per DAC step away from 128
constexpr double kSpeakerScale = 0.3 * kFullScale;      // the speaker's square, either way
// The card's output filter. Nothing the card plays lies above half its 5013 Hz rate, and the
// held steps' first images begin at 5013 Hz less the highest tone: a tenth-order elliptic
// low-pass passes up to 2.4 kHz (0.25 dB ripple) and stops from 2.55 kHz, 63 dB down. Its
// group delay: 0.4 ms at 1 kHz, 0.9 ms at 2 kHz, 7.7 ms at the 2.4 kHz edge.
constexpr int kDacSections = 5;               // second-order sections: half the filter's order
constexpr double kDacPassHz = 2400.0;
constexpr double kDacStopHz = 2550.0;
constexpr double kDacRippleDb = 0.25;
constexpr double kDacMaxPass = 0.4;           // of the output rate, for slow outputs
constexpr double kSpeakerCutoffHz = 10000.0;  // band limit of the speaker's square
constexpr double kDcCutoffHz = 20.0;          // the output's coupling capacitor
constexpr double kTiny = 1e-9;                // filter state below this is silence
constexpr double kPi = 3.14159265358979323846;

// The per-sample steps are inlined into the render loops, where their state stays in registers.
#define VUMO_HOT [[gnu::always_inline]] inline

enum class EventKind : uint8_t { kDac, kTone };

struct Event {
  Cycles when;
  uint32_t value;  // DAC level or speaker divisor
  EventKind kind;
};

// Drops a decayed filter state to exact zero, so silence is exact and never turns denormal.
VUMO_HOT void Flush(double& v) {
  if (std::fabs(v) < kTiny) v = 0;
}

// One second-order low-pass section: numerator b, denominator (1, a1, a2).
struct Section {
  double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

Section LowPassSection(double cutoff, double rate, double q) {
  double w0 = 2.0 * kPi * cutoff / rate;
  double cw = std::cos(w0);
  double alpha = std::sin(w0) / (2.0 * q);
  double a0 = 1.0 + alpha;
  Section s;
  s.b0 = (1.0 - cw) / 2.0 / a0;
  s.b1 = (1.0 - cw) / a0;
  s.b2 = s.b0;
  s.a1 = -2.0 * cw / a0;
  s.a2 = (1.0 - alpha) / a0;
  return s;
}

// A fourth-order Butterworth is two sections with these Qs: 1/(2 cos(pi/8)), 1/(2 cos(3pi/8)).
constexpr double kButterworthQ[2] = {0.54119610014619701, 1.30656296487637653};

// Jacobi's elliptic functions by Landen's transformations, for the elliptic filter's poles
// and zeros. Arguments u count quarter periods: cd(u K, k), sn(u K, k).
using Complex = std::complex<double>;
constexpr int kLandenSteps = 8;  // the moduli below 0.93 fall under 1e-20 within six steps

std::array<double, kLandenSteps> Landen(double k) {
  std::array<double, kLandenSteps> v{};
  for (double& m : v) {
    k /= 1.0 + std::sqrt(1.0 - k * k);
    k *= k;
    m = k;
  }
  return v;
}

// From the cosine (cd) or sine (sn) of the modulus 0, back up the descending moduli to k.
Complex Ascend(Complex w, double k) {
  const std::array<double, kLandenSteps> v = Landen(k);
  for (int n = kLandenSteps - 1; n >= 0; --n) w = (1.0 + v[n]) * w / (1.0 + v[n] * w * w);
  return w;
}

Complex Cd(Complex u, double k) { return Ascend(std::cos(u * (kPi / 2.0)), k); }
double Sn(double u, double k) { return Ascend(Complex(std::sin(u * (kPi / 2.0)), 0.0), k).real(); }

// The real x with sn(j x K, k) = j y: down the moduli, then the inverse of the sine there.
double AsnImaginary(double y, double k) {
  double prev = k;
  for (double m : Landen(k)) {
    y = y / (1.0 + std::sqrt(1.0 + y * y * prev * prev)) * 2.0 / (1.0 + m);
    prev = m;
  }
  return 2.0 / kPi * std::asinh(y);
}

// An elliptic low-pass of order 2 x kDacSections at the output rate: its analogue prototype's
// zeros j / (k cd(u K, k)) and poles j cd((u - j v0) K, k), u = (2i - 1) / order, each pair a
// section with unit gain at DC, then the bilinear transform with both edges prewarped. The
// sections run from the widest pole pair to the sharpest.
std::array<Section, kDacSections> EllipticLowPass(double pass, double stop, double ripple_db, double rate) {
  constexpr int kOrder = 2 * kDacSections;
  const double wp = std::tan(kPi * pass / rate), ws = std::tan(kPi * stop / rate);
  const double k = wp / ws;
  const double eps = std::sqrt(std::pow(10.0, ripple_db / 10.0) - 1.0);
  double k1 = std::pow(k, kOrder);  // the degree equation: the modulus of the ripples' ratio
  for (int i = 1; i <= kDacSections; ++i) k1 *= std::pow(Sn((2.0 * i - 1.0) / kOrder, k), 4);
  const double v0 = AsnImaginary(1.0 / eps, k1) / kOrder;
  std::array<Section, kDacSections> out;
  for (int i = 1; i <= kDacSections; ++i) {
    const double u = (2.0 * i - 1.0) / kOrder;
    const Complex zero = Complex(0.0, 1.0) / (k * Cd(Complex(u, 0.0), k));
    const Complex pole = Complex(0.0, 1.0) * Cd(Complex(u, -v0), k);
    // (1 + s^2 / |z|^2) / (1 - 2 Re(p) / |p|^2 s + s^2 / |p|^2), s = c (1 - 1/z) / (1 + 1/z).
    const double n2 = 1.0 / std::norm(zero);
    const double d1 = -2.0 * pole.real() / std::norm(pole), d2 = 1.0 / std::norm(pole);
    const double c = 1.0 / wp, c2 = c * c;
    const double a0 = d2 * c2 + d1 * c + 1.0;
    Section& s = out[static_cast<size_t>(kDacSections - i)];
    s.b0 = (n2 * c2 + 1.0) / a0;
    s.b1 = 2.0 * (1.0 - n2 * c2) / a0;
    s.b2 = s.b0;
    s.a1 = 2.0 * (1.0 - d2 * c2) / a0;
    s.a2 = (d2 * c2 - d1 * c + 1.0) / a0;
  }
  return out;
}

// The speaker's low-pass at kOversample times the output rate, stepped a whole output sample
// (kOversample inputs, the last output kept) at a time. The cascade is linear, so that step
// is a fixed matrix on its state and inputs, measured once by running the cascade on unit
// states and inputs; the loop then waits on one matrix product per output sample instead of
// on kOversample chained recurrences.
struct BlockLowPass {
  static constexpr int kOrder = 4;  // state variables of the cascade
  static_assert(kOversample == 4, "the steps below spell out four sub-samples");
  using Vec = std::array<double, kOrder>;
  using Inputs = std::array<double, kOversample>;

  std::array<Vec, kOrder> a{};       // next state from the state, by row
  std::array<Vec, kOversample> b{};  // next state from each input
  Vec b_flat{};                      // next state from an input held through the sample
  Vec c{};                           // output from the state
  Inputs d{};                        // output from each input
  double d_flat = 0;

  void Design(double cutoff, double rate) {
    const Section s0 = LowPassSection(cutoff, rate, kButterworthQ[0]);
    const Section s1 = LowPassSection(cutoff, rate, kButterworthQ[1]);
    // The two sections in transposed direct form II, over one output sample.
    auto run = [&](Vec st, const Inputs& u, Vec* out) {
      double y = 0;
      for (double x : u) {
        double ya = s0.b0 * x + st[0];
        st[0] = s0.b1 * x - s0.a1 * ya + st[1];
        st[1] = s0.b2 * x - s0.a2 * ya;
        y = s1.b0 * ya + st[2];
        st[2] = s1.b1 * ya - s1.a1 * y + st[3];
        st[3] = s1.b2 * ya - s1.a2 * y;
      }
      *out = st;
      return y;
    };
    Vec col;
    for (int i = 0; i < kOrder; ++i) {
      Vec unit{};
      unit[i] = 1.0;
      c[i] = run(unit, Inputs{}, &col);
      for (int r = 0; r < kOrder; ++r) a[r][i] = col[r];
    }
    for (int j = 0; j < kOversample; ++j) {
      Inputs u{};
      u[j] = 1.0;
      d[j] = run(Vec{}, u, &b[j]);
    }
    Inputs ones;
    ones.fill(1.0);
    d_flat = run(Vec{}, ones, &b_flat);
  }

  // Moves state z over one output sample whose inputs are all u; returns its output.
  VUMO_HOT double StepFlat(Vec& z, double u) const {
    const double z0 = z[0], z1 = z[1], z2 = z[2], z3 = z[3];
    for (int r = 0; r < kOrder; ++r)
      z[r] = (a[r][0] * z0 + a[r][1] * z1) + (a[r][2] * z2 + a[r][3] * z3) + b_flat[r] * u;
    return (c[0] * z0 + c[1] * z1) + (c[2] * z2 + c[3] * z3) + d_flat * u;
  }
  // The same with an input for each sub-sample.
  VUMO_HOT double Step(Vec& z, const Inputs& u) const {
    const double z0 = z[0], z1 = z[1], z2 = z[2], z3 = z[3];
    for (int r = 0; r < kOrder; ++r)
      z[r] = (a[r][0] * z0 + a[r][1] * z1) + (a[r][2] * z2 + a[r][3] * z3) +
             ((b[0][r] * u[0] + b[1][r] * u[1]) + (b[2][r] * u[2] + b[3][r] * u[3]));
    return (c[0] * z0 + c[1] * z1) + (c[2] * z2 + c[3] * z3) +
           ((d[0] * u[0] + d[1] * u[1]) + (d[2] * u[2] + d[3] * u[3]));
  }
};

// The fixed part of the sound path, set up from the output rate.
struct Filters {
  std::array<Section, kDacSections> dac;  // the card's low-pass on the DAC, at the output rate
  BlockLowPass speaker;
  double dc_pole = 0;  // the DC blocker's
  double dac_norm = 0;      // area of a whole sample, in level ticks, to int16 units
  double speaker_norm = 0;  // area of a sub-sample, in ticks at +-1, to int16 units
};

// A section's state at the output rate, direct form I: its feedback path is one multiply and
// one subtract long.
struct Biquad {
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

  VUMO_HOT double Step(const Section& k, double x) {
    double t = k.b0 * x + k.b1 * x1 + k.b2 * x2 - k.a2 * y2;
    double y = t - k.a1 * y1;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
  VUMO_HOT void Settle() {
    Flush(y1);
    Flush(y2);
  }
  VUMO_HOT bool zero() const { return x1 == 0 && x2 == 0 && y1 == 0 && y2 == 0; }
};

// The PC speaker's square: its exact area over each of kOversample sub-samples of the
// current output sample, and the speaker filter's state.
struct Square {
  uint32_t divisor = 0;  // 0: silent
  int64_t half = 0;      // half-period in ticks
  int64_t phase = 0;     // ticks into the current half
  int64_t polarity = 1;
  std::array<int64_t, kOversample> area{};  // of each sub-sample so far, in ticks at +-1
  bool settled = true;                      // silent, and the filter has rung out
  BlockLowPass::Vec z{};   // the speaker filter's state

  VUMO_HOT bool busy() const { return divisor != 0 || !settled; }

  void Start(uint32_t d, int64_t rate) {
    if (d == divisor) return;  // the same count: the square runs on undisturbed
    divisor = d;
    // Loading channel 2 in mode 3 starts its output high, a half-period to the first edge.
    half = static_cast<int64_t>(d) * rate * kOversample;
    phase = 0;
    polarity = 1;
    if (d) settled = false;
  }

  // Area of the next len ticks of the square, which moves on by as much.
  VUMO_HOT int64_t Area(int64_t len) {
    if (len >= 2 * half) len %= 2 * half;  // whole periods have no area
    int64_t sum = 0;
    while (len > 0) {
      int64_t step = std::min(len, half - phase);
      sum += polarity * step;
      phase += step;
      len -= step;
      if (phase == half) {
        phase = 0;
        polarity = -polarity;
      }
    }
    return sum;
  }

  // Integrates ticks [pos, to) of the current output sample.
  void Run(int64_t pos, int64_t to) {
    if (!divisor) return;
    while (pos < to) {
      int64_t sub = pos / kSubTicks;
      int64_t e = std::min(to, (sub + 1) * kSubTicks);
      area[static_cast<size_t>(sub)] += Area(e - pos);
      pos = e;
    }
  }

  // The speaker's part of an output sample integrated by Run.
  VUMO_HOT double End(const Filters& f) {
    if (!busy()) return 0.0;
    const auto& k = f.speaker;
    double y;
    if (area[0] == area[1] && area[0] == area[2] && area[0] == area[3]) {
      y = k.StepFlat(z, static_cast<double>(area[0]) * f.speaker_norm);
    } else {
      BlockLowPass::Inputs u;
      for (int j = 0; j < kOversample; ++j) u[j] = static_cast<double>(area[j]) * f.speaker_norm;
      y = k.Step(z, u);
    }
    area.fill(0);
    return y;
  }

  // The same for a whole output sample with no change inside; most hold no edge either.
  VUMO_HOT double Whole(const Filters& f) {
    if (!busy()) return 0.0;
    if (!divisor) return f.speaker.StepFlat(z, 0.0);
    if (half - phase > kSampleTicks) {
      phase += kSampleTicks;
      return f.speaker.StepFlat(z, static_cast<double>(polarity * kSubTicks) * f.speaker_norm);
    }
    for (int64_t& v : area) v = Area(kSubTicks);
    return End(f);
  }

  // Once silent, the filter rings out to exact zero and the speaker rests.
  VUMO_HOT void Settle() {
    if (divisor) return;
    bool zero = true;
    for (double& v : z) {
      Flush(v);
      zero = zero && v == 0;
    }
    settled = zero;
  }
};

// The DAC filter's and the DC blocker's state, and the output's saturation.
struct Output {
  std::array<Biquad, kDacSections> dac;
  double x1 = 0, y1 = 0;

  VUMO_HOT bool silent() const {
    bool zero = x1 == 0 && y1 == 0;
    for (const Biquad& q : dac) zero = zero && q.zero();
    return zero;
  }

  VUMO_HOT int16_t Sample(const Filters& f, double dac_in, double speaker) {
    double x = dac_in;
    for (size_t i = 0; i < kDacSections; ++i) x = dac[i].Step(f.dac[i], x);
    x += speaker;
    y1 = f.dc_pole * y1 + f.dc_pole * (x - x1);
    x1 = x;
    // Loud sums clip at the rails as an amplifier does; they never wrap around.
    double y = std::clamp(y1, -32768.0, 32767.0);
    return static_cast<int16_t>(y + std::copysign(0.5, y));
  }

  VUMO_HOT void Settle() {
    for (Biquad& q : dac) q.Settle();
    Flush(y1);
  }
};

// Decayed states are dropped to zero every kSettleEvery samples, counted from power-on so that
// every way of cutting a render does it at the same samples. Between two, a decay cannot
// reach the denormals that would slow the loops down.
constexpr uint64_t kSettleEvery = 64;  // a power of two

VUMO_HOT void SettleAt(uint64_t index, Square& sq, Output& o) {
  if (index % kSettleEvery) return;
  sq.Settle();
  o.Settle();
}

int ClampRate(int rate) {
  if (rate <= 0) return Mixer::kDefaultRate;
  return std::clamp(rate, kMinRate, kMaxRate);
}

}  // namespace

struct Mixer::Impl {
  static constexpr int kCapacity = kEventCapacity;  // queued changes, a ring

  explicit Impl(int rate);
  void Push(Mixer& m, const Event& e);
  void DrainUpTo(Mixer& m, Cycles until);
  void Apply(Mixer& m, const Event& e);
  void Advance(Mixer& m, Cycles to);
  void Integrate(int64_t to_tick);
  void NextSample();
  void EmitOne(Mixer& m);
  void EmitWhole(Mixer& m, int64_t to);

  std::array<Event, kCapacity> queue{};
  size_t head = 0;
  size_t count = 0;

  // Sample n covers machine time [t(n-1), t(n)), t(n) = n x kPitHz / rate. The current
  // sample's end is end_c + end_r / rate cycles; its integration stands at tick `off`.
  int64_t rate;
  int64_t step_c, step_r;  // kPitHz / rate: whole cycles and remainder
  int64_t end_c = 0, end_r = 0;
  int64_t off = 0;

  int64_t dac_level = 0;  // the DAC's level minus 128
  int64_t dac_area = 0;   // over the current sample so far, in level ticks
  Filters filters;
  Square speaker;
  Output output;
};

Mixer::Impl::Impl(int r) : rate(r), step_c(int64_t{kPitHz} / r), step_r(int64_t{kPitHz} % r) {
  const double pass = std::min(kDacPassHz, kDacMaxPass * r);
  filters.dac = EllipticLowPass(pass, pass * (kDacStopHz / kDacPassHz), kDacRippleDb, r);
  // The sub-samples are decimated to the output rate: the band limit stays below its Nyquist.
  filters.speaker.Design(std::min(kSpeakerCutoffHz, 0.21 * r),
                         static_cast<double>(r) * kOversample);
  filters.dc_pole = std::exp(-2.0 * kPi * kDcCutoffHz / r);
  filters.dac_norm = kDacScale / static_cast<double>(kSampleTicks);
  filters.speaker_norm = kSpeakerScale / static_cast<double>(kSubTicks);
}

void Mixer::Impl::Push(Mixer& m, const Event& e) {
  if (count == kCapacity) {
    // Full: everything queued is due by now, so render up to this change to make room.
    while (count) {
      Event q = queue[head];
      head = (head + 1) % kCapacity;
      --count;
      Apply(m, q);
    }
    Advance(m, e.when);
  }
  queue[(head + count) % kCapacity] = e;
  ++count;
}

void Mixer::Impl::DrainUpTo(Mixer& m, Cycles until) {
  while (count && queue[head].when <= until) {
    Event q = queue[head];
    head = (head + 1) % kCapacity;
    --count;
    Apply(m, q);
  }
}

void Mixer::Impl::Apply(Mixer& m, const Event& e) {
  Advance(m, e.when);
  if (e.kind == EventKind::kDac) {
    dac_level = static_cast<int64_t>(e.value) - 128;
  } else {
    speaker.Start(e.value, rate);
  }
}

void Mixer::Impl::Advance(Mixer& m, Cycles to_cycles) {
  const int64_t to = static_cast<int64_t>(to_cycles);
  // Every sample whose time t(n) is before `to`: the current one, then whole ones.
  if (end_c < to) {
    Integrate(kSampleTicks);
    EmitOne(m);
    NextSample();
    if (end_c < to) EmitWhole(m, to);
  }
  // The part of the current sample up to `to`, which lies (end_c - to) x rate + end_r
  // rate-ths of a cycle before its end. A change stamped earlier takes effect here.
  const int64_t gap = end_c - to;
  const int64_t before_end =
      gap > step_c ? int64_t{kPitHz} : std::min<int64_t>(gap * rate + end_r, kPitHz);
  Integrate(std::max(off, kSampleTicks - before_end * 2 * kOversample));
}

void Mixer::Impl::Integrate(int64_t to_tick) {
  if (to_tick <= off) return;
  dac_area += dac_level * (to_tick - off);
  speaker.Run(off, to_tick);
  off = to_tick;
}

void Mixer::Impl::NextSample() {
  end_c += step_c;
  end_r += step_r;
  if (end_r >= rate) {
    end_r -= rate;
    ++end_c;
  }
}

void Mixer::Impl::EmitOne(Mixer& m) {
  double dac = static_cast<double>(dac_area) * filters.dac_norm;
  m.out_.push_back(output.Sample(filters, dac, speaker.End(filters)));
  SettleAt(m.rendered_, speaker, output);
  ++m.rendered_;
  dac_area = 0;
  off = 0;
}

// The samples before `to` with no change inside: EmitOne's steps on local copies of the
// state, which stay in registers.
void Mixer::Impl::EmitWhole(Mixer& m, int64_t to) {
  const size_t base = m.out_.size();
  const size_t room = static_cast<size_t>((to - end_c) / step_c + 1);  // at least the samples due
  m.out_.resize(base + room);
  int16_t* out = m.out_.data() + base;
  const Filters& f = filters;
  const double dac = static_cast<double>(dac_level * kSampleTicks) * f.dac_norm;
  Square sq = speaker;
  Output o = output;
  int64_t c = end_c, r = end_r;
  size_t n = 0;
  for (; c < to; ++n) {
    if ((n & 63) == 0 && dac_level == 0 && !sq.busy() && o.silent()) {
      // Silence from here on: the samples due are zeros, and the time is reckoned directly.
      // (In 64 bits while they hold the products, the first years of machine time: a
      // 128-bit division is a library call in the page's build, at every Halt.)
      const uint64_t now = m.rendered_ + n;
      const uint64_t u = static_cast<uint64_t>(to), hz = static_cast<uint64_t>(rate);
      constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
      const uint64_t last =
          u <= (kMax - kPitHz) / hz
              ? (u * hz + kPitHz - 1) / kPitHz
              : static_cast<uint64_t>((static_cast<unsigned __int128>(u) * hz + kPitHz - 1) / kPitHz);
      n += static_cast<size_t>(last - now);
      if (last <= kMax / kPitHz) {
        const uint64_t t = last * kPitHz;
        c = static_cast<int64_t>(t / hz);
        r = static_cast<int64_t>(t % hz);
      } else {
        const unsigned __int128 t = static_cast<unsigned __int128>(last) * kPitHz;
        c = static_cast<int64_t>(t / hz);
        r = static_cast<int64_t>(t % hz);
      }
      break;
    }
    out[n] = o.Sample(f, dac, sq.Whole(f));
    SettleAt(m.rendered_ + n, sq, o);
    c += step_c;
    r += step_r;
    if (r >= rate) {
      r -= rate;
      ++c;
    }
  }
  m.out_.resize(base + n);
  speaker = sq;
  output = o;
  end_c = c;
  end_r = r;
  m.rendered_ += n;
}

Mixer::Mixer(int rate) : impl_(new Impl(ClampRate(rate))), rate_(ClampRate(rate)) {
  out_.reserve(static_cast<size_t>(rate_));
}

Mixer::~Mixer() = default;

void Mixer::Dac(Cycles when, uint8_t level) {
  impl_->Push(*this, Event{when, level, EventKind::kDac});
}

void Mixer::Tone(Cycles when, uint32_t divisor) {
  impl_->Push(*this, Event{when, divisor, EventKind::kTone});
}

void Mixer::RenderTo(Cycles until) {
  impl_->DrainUpTo(*this, until);
  impl_->Advance(*this, until);
}

size_t Mixer::Take(int16_t* out, size_t max) {
  size_t n = std::min(max, available());
  if (n == 0) return 0;
  std::copy_n(out_.begin() + static_cast<std::ptrdiff_t>(out_read_), n, out);
  out_read_ += n;
  // Reuse the buffer from its front while the taker keeps up, so it never grows for long.
  constexpr size_t kCompactAt = 4096;  // taken samples worth moving the rest down for
  if (out_read_ == out_.size()) {
    out_.clear();
    out_read_ = 0;
  } else if (out_read_ >= kCompactAt && out_read_ * 2 >= out_.size()) {
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(out_read_));
    out_read_ = 0;
  }
  return n;
}

#undef VUMO_HOT

}  // namespace pc
