// The recipe language of the sound effects and its renderer: layers of tone segments
// (square, triangle, sine, saw, noise) with sweeps and attack/decay envelopes, summed,
// checked for clipping and faded out to silence.
// Depends on: sounds.h, source.h. Owns: no globals.
#include "tools/mkdata/sounds.h"

#include <algorithm>
#include <cmath>

namespace mkdata {
namespace {

// Reads effect recipes line by line and renders them to 8-bit samples. An effect line opens a
// recipe, and the tone, rest and layer lines after it add to that current recipe until the next
// effect line. Only when the whole text has parsed is anything rendered: the segments of a layer
// play one after another, the layers sound together from the first sample, and their sum is faded,
// checked for its peak and rounded. The encoder then writes the effects in number order, so their
// position in the file is their number.
constexpr double kPi = 3.14159265358979323846;
constexpr double kNyquist = kSampleRate / 2;  // the highest tone the samples carry
constexpr double kMinFreq = 10;               // below this a tone is a wobble, not a pitch
constexpr int kEndFadeSamples = 16;           // about 3 ms: every effect lands on 128
constexpr double kDefaultVolume = 50;         // percent of full swing
constexpr double kDefaultAttackMs = 1;
constexpr double kDefaultDecayMs = 2;

enum class Wave { kSquare, kTriangle, kSine, kSaw, kNoise };

struct Segment {
  // The defaults describe a tone; for a rest only the flag and the sample count are used.
  Wave wave = Wave::kSquare;
  bool rest = false;
  // Both are at least kMinFreq for a tone, which RenderLayer needs because it divides by from.
  double from = 0, to = 0;  // Hz; a sweep glides from `from` to `to` at an even musical pace
  int samples = 0;
  double volume = kDefaultVolume / 100;
  int attack = 0, decay = 0;  // samples
  double duty = 0.5;
};

struct Recipe {
  std::string label;
  int line = 0;
  std::vector<std::vector<Segment>> layers;
};

// Rounds to the nearest sample: at 5013 samples a second 1 ms becomes 5 samples and 2 ms becomes
// 10.
int SamplesOf(double ms) { return static_cast<int>(std::lround(ms * kSampleRate / 1000.0)); }

// Band-limited step correction, so square and saw edges do not fold back as hiss.
double PolyBlep(double t, double dt) {
  // The phase t has just passed the edge at 0, and the correction climbs from -1 to 0 within one
  // sample step dt. Added to an upward jump from -1 to 1, it pulls the first value to 0, halfway
  // up.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  // The same edge seen from the sample before it: the correction grows from 0 towards 1. The two
  // zones stay apart only while dt is at most 0.5, which the Nyquist limit on square and saw tones
  // ensures.
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

// The standard C library's sample generator: the same noise on every machine.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed) {}
  double Next() {  // -1 .. 1
    // The unsigned state wraps at 32 bits by design of the generator.
    state_ = state_ * 1103515245u + 12345u;
    // Takes 15 of the upper bits: 0 maps to -1 and 32767 to 1.
    return static_cast<double>((state_ >> 16) & 0x7FFF) / 16383.5 - 1.0;
  }

 private:
  uint32_t state_;
};

// One layer as samples in -1 .. 1 (before the volume check of the sum).
std::vector<double> RenderLayer(const std::vector<Segment>& segments, uint32_t seed) {
  std::vector<double> out;
  Lcg noise(seed);
  double phase = 0;  // runs on across segments, so a layer's tones join without a jump
  // Noise glides from held to next over one phase turn. Values are drawn on every turn whatever
  // the wave, so tones earlier in a layer shift the noise that follows them.
  double held = noise.Next(), next = noise.Next();
  for (const Segment& s : segments) {
    for (int i = 0; i < s.samples; ++i) {
      // A rest leaves the phase where it was, so the next tone picks up from there.
      if (s.rest) {
        out.push_back(0);
        continue;
      }
      // Reaches exactly 1 on the last sample; a segment of one sample stays at its start frequency
      // instead of dividing by zero.
      double progress = s.samples > 1 ? static_cast<double>(i) / (s.samples - 1) : 0;
      // Equal times give equal ratios: a sweep 1200:300 is at 600 Hz halfway, one octave down and
      // one to go.
      double freq = s.from * std::pow(s.to / s.from, progress);
      double dt = freq / kSampleRate;
      double v = 0;
      switch (s.wave) {
        case Wave::kSquare: {
          // Centred on its mean, so a narrow pulse carries no offset that would thump
          // when it starts and stops, then scaled so its larger side is full level.
          v = phase < s.duty ? 1 : -1;
          // The wave rises at phase 0 and falls at phase duty; the next line shifts the phase so
          // that the falling edge also lies at 0, and subtracts because that jump goes down.
          v += PolyBlep(phase, dt);
          v -= PolyBlep(std::fmod(phase + 1 - s.duty, 1.0), dt);
          // With duty 0.25 the mean is -0.5, so the levels 1 and -1 become 1.5 and -0.5, and after
          // division by 1.5 they are 1 and -1/3.
          v = (v - (2 * s.duty - 1)) / (2 * std::fmax(s.duty, 1 - s.duty));
          break;
        }
        // Triangle and saw start at the centre, rising, as the sine does.
        case Wave::kTriangle: v = 4 * std::fabs(std::fmod(phase + 0.75, 1.0) - 0.5) - 1; break;
        case Wave::kSine: v = std::sin(2 * kPi * phase); break;
        case Wave::kSaw: {
          double t = std::fmod(phase + 0.5, 1.0);
          // The half-turn shift puts the saw's downward jump at phase 0.5, and the correction is
          // subtracted for that fall.
          v = 2 * t - 1 - PolyBlep(t, dt);
          break;
        }
        case Wave::kNoise: v = held + (next - held) * phase; break;
      }
      double env = 1;
      // The first sample gets 0, so a tone with an attack starts from silence.
      if (s.attack > 0 && i < s.attack) env = static_cast<double>(i) / s.attack;
      int left = s.samples - 1 - i;  // samples after this one
      if (s.decay > 0 && left < s.decay) {
        // With a decay of 10 samples, 5 left gives 0.5 * 0.5 = 0.25, and the last sample gets 0.
        double d = static_cast<double>(left) / s.decay;
        env = std::fmin(env, d * d);  // falls fast, then tails off, as struck things do
      }
      out.push_back(v * env * s.volume);
      phase += dt;
      // At most one turn a sample is possible, as noise is capped at the sample rate; there each
      // sample gets a fresh random value.
      while (phase >= 1) {
        phase -= 1;
        held = next;
        next = noise.Next();
      }
    }
  }
  return out;
}

class SoundReader {
 public:
  SoundReader(const std::string& file, Diags& diags) : file_(file), diags_(diags) {}

  // Stops at the first bad line, because later lines build on the recipe left by earlier ones.
  // Missing effects and rendering errors are gathered over all effects.
  std::optional<SoundSet> Read(std::string_view text) {
    size_t before = diags_.size();
    std::vector<std::string> lines = SplitLines(text);
    for (size_t i = 0; i < lines.size() && diags_.size() == before; ++i)
      Statement(lines[i], static_cast<int>(i) + 1);
    if (diags_.size() != before) return std::nullopt;
    int endLine = static_cast<int>(lines.size());
    SoundSet set;
    for (int n = 0; n < kEffects; ++n) {
      if (!recipes_[n]) {
        Fail(endLine, "effect " + std::to_string(n) + " has no recipe; the game loads all fourteen");
        continue;
      }
      Render(n, *recipes_[n], &set[n]);
    }
    if (diags_.size() != before) return std::nullopt;
    return set;
  }

 private:
  void Fail(int line, std::string what) { diags_.push_back({file_, line, std::move(what)}); }

  void Render(int n, const Recipe& r, SoundEffect* out) {
    std::vector<double> sum;
    for (size_t k = 0; k < r.layers.size(); ++k) {
      // The seed comes from the effect number and the layer's position alone, so repeated runs
      // give the same noise, while moving a layer within its effect changes it.
      std::vector<double> layer = RenderLayer(r.layers[k], static_cast<uint32_t>(1 + 97 * n + 13 * k));
      // The sum grows to the longest layer; shorter layers add nothing after their end.
      if (layer.size() > sum.size()) sum.resize(layer.size(), 0);
      for (size_t i = 0; i < layer.size(); ++i) sum[i] += layer[i];
    }
    std::string name = "effect " + std::to_string(n);
    if (sum.empty()) {
      Fail(r.line, name + " makes no samples");
      return;
    }
    // Duration limits each segment alone, so their total has to be checked here.
    if (sum.size() > static_cast<size_t>(SamplesOf(kMaxEffectMs))) {
      Fail(r.line, name + " lasts over " + std::to_string(kMaxEffectMs) + " ms");
      return;
    }
    size_t fade = std::min(sum.size(), static_cast<size_t>(kEndFadeSamples));
    // Walks back from the end: the last sample is multiplied by 0, the one before by 1/16, up to
    // 15/16. Done before the peak is taken, so the check sees the samples as they will be stored.
    for (size_t i = 0; i < fade; ++i) sum[sum.size() - 1 - i] *= static_cast<double>(i) / fade;
    double peak = 0;
    for (double v : sum) peak = std::fmax(peak, std::fabs(v));
    // Each sample is rounded to the nearest step; a sum past full swing would clip.
    if (std::lround(peak * kFullSwing) > kFullSwing) {
      Fail(r.line, name + " peaks at " + std::to_string(static_cast<int>(std::lround(peak * 100))) +
                       "% of full swing and would clip; lower its volumes");
      return;
    }
    out->label = r.label;
    out->line = r.line;
    out->peak = peak;
    out->samples.reserve(sum.size());
    for (double v : sum) out->samples.push_back(static_cast<uint8_t>(kSilence + std::lround(v * kFullSwing)));
  }

  std::optional<double> Frequency(const std::string& w) {
    constexpr int kNoteLetters = 7;  // A to G
    static const int kSemitone[kNoteLetters] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G above C
    if (!w.empty() && w[0] >= 'A' && w[0] <= 'G') {
      int semi = kSemitone[w[0] - 'A'];
      size_t i = 1;
      // Steps past the sharp or flat, so that i is at the octave digit either way.
      if (i < w.size() && (w[i] == '#' || w[i] == 'b')) semi += w[i++] == '#' ? 1 : -1;
      // Exactly one character must be left; that test comes first and keeps w[i] within the
      // string.
      if (i + 1 != w.size() || w[i] < '0' || w[i] > '8') return std::nullopt;
      // Semitones counted with C4 at 60: A4 is 12 * 5 + 9 = 69 and gives 440 Hz, C#5 is 73 and
      // gives about 554 Hz. Cb4 comes to 59, the same as B3.
      int midi = 12 * (w[i] - '0' + 1) + semi;
      return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
    }
    LineCursor c(w);
    std::optional<double> v = c.Number();
    if (!v || !c.AtEnd()) return std::nullopt;
    return v;
  }

  // "vol 40", "attack 2" ...: the value after an option name, or false after a message.
  bool OptionValue(LineCursor& c, int line, const std::string& option, double lo, double hi, double* out) {
    std::optional<double> v = c.Number();
    if (!v || *v < lo || *v > hi) {
      Fail(line, option + " needs a number " + Fmt(lo) + " to " + Fmt(hi));
      return false;
    }
    *out = *v;
    return true;
  }

  static std::string Fmt(double v) {
    std::string s = std::to_string(v);
    // to_string writes six decimals, so only zeros after the point are cut: 0.500000 becomes 0.5,
    // and 100.000000 becomes 100. and then loses its point.
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
  }

  bool Duration(LineCursor& c, int line, int* samples) {
    std::optional<double> ms = c.Number();
    if (!ms || *ms <= 0 || *ms > kMaxEffectMs) {
      Fail(line, "expected a duration in ms, above 0 and at most " + std::to_string(kMaxEffectMs));
      return false;
    }
    *samples = std::max(1, SamplesOf(*ms));
    return true;
  }

  void Statement(const std::string& text, int line) {
    LineCursor c(text);
    if (c.AtEnd()) return;
    std::string word = c.Word();
    if (word == "effect") {
      std::optional<long> n = c.Int();
      if (!n || *n < 0 || *n >= kEffects) {
        Fail(line, "an effect needs a number 0 to 13");
        return;
      }
      if (recipes_[*n]) {
        Fail(line, "effect " + std::to_string(*n) + " given again (first at line " +
                       std::to_string(recipes_[*n]->line) + ")");
        return;
      }
      Recipe r;
      r.line = line;
      c.SkipSpace();
      std::string_view rest = c.Rest();
      r.label = std::string(rest.substr(0, rest.find('#')));
      while (!r.label.empty() && (r.label.back() == ' ' || r.label.back() == '\t')) r.label.pop_back();
      // A recipe has at least one layer from the start, so layers.back() is valid for the lines
      // that follow.
      r.layers.emplace_back();
      recipes_[*n] = std::move(r);
      // Points into the recipes_ member, whose elements stay in place while the reader lives.
      current_ = &*recipes_[*n];
      return;
    }
    if (!current_) {
      Fail(line, "\"" + word + "\" before the first effect line");
      return;
    }
    if (word == "layer") {
      if (!c.AtEnd()) {
        Fail(line, "unexpected \"" + std::string(c.Rest()) + "\" after layer");
        return;
      }
      // A layer line right after the effect line, or after another layer line, reuses the empty
      // layer.
      if (!current_->layers.back().empty()) current_->layers.emplace_back();
      return;
    }
    Segment s;
    if (word == "rest") {
      s.rest = true;
      if (!Duration(c, line, &s.samples)) return;
      if (!c.AtEnd()) {
        Fail(line, "unexpected \"" + std::string(c.Rest()) + "\" after rest");
        return;
      }
      current_->layers.back().push_back(s);
      return;
    }
    static const struct {
      const char* name;
      Wave wave;
    } kWaves[] = {{"square", Wave::kSquare}, {"triangle", Wave::kTriangle}, {"sine", Wave::kSine},
                  {"saw", Wave::kSaw}, {"noise", Wave::kNoise}};
    bool known = false;
    for (const auto& w : kWaves) {
      if (word == w.name) {
        s.wave = w.wave;
        known = true;
      }
    }
    if (!known) {
      Fail(line, "unknown statement \"" + word + "\" (effect, layer, rest or a wave: square, triangle, sine, saw, noise)");
      return;
    }
    std::string freqWord = c.Word();
    size_t colon = freqWord.find(':');
    std::optional<double> from = Frequency(freqWord.substr(0, colon));
    // Without a colon both ends are the same and the pitch stays constant.
    std::optional<double> to = colon == std::string::npos ? from : Frequency(freqWord.substr(colon + 1));
    if (!from || !to) {
      Fail(line, "expected a frequency (440, A4, C#5) or a sweep (1200:300), not \"" + freqWord + "\"");
      return;
    }
    // A noise frequency is the rate of new random values, not a pitch, so it may go up to one
    // value a sample.
    double top = s.wave == Wave::kNoise ? kSampleRate : kNyquist;
    // Checking the two ends is enough, since a sweep never leaves the range between them.
    for (double f : {*from, *to}) {
      if (f < kMinFreq || f > top) {
        Fail(line, "frequency " + Fmt(f) + " Hz outside " + Fmt(kMinFreq) + " to " +
                       std::to_string(static_cast<int>(top)) + " Hz, what 5013 samples a second carry");
        return;
      }
    }
    s.from = *from;
    s.to = *to;
    if (!Duration(c, line, &s.samples)) return;
    // Kept in ms until all options are read, so they may come in any order, and a repeated one
    // replaces the earlier value.
    double attackMs = kDefaultAttackMs, decayMs = kDefaultDecayMs;
    while (!c.AtEnd()) {
      std::string option = c.Word();
      double v;
      if (option == "vol") {
        if (!OptionValue(c, line, option, 0, 100, &v)) return;
        s.volume = v / 100;
      } else if (option == "attack") {
        if (!OptionValue(c, line, option, 0, kMaxEffectMs, &attackMs)) return;
      } else if (option == "decay") {
        if (!OptionValue(c, line, option, 0, kMaxEffectMs, &decayMs)) return;
      } else if (option == "duty" && s.wave == Wave::kSquare) {
        // 1 to 99 percent keeps both a high and a low part in the wave.
        if (!OptionValue(c, line, option, 1, 99, &v)) return;
        s.duty = v / 100;
      } else {
        Fail(line, "unknown option \"" + option + "\" (vol, attack, decay" +
                       (s.wave == Wave::kSquare ? ", duty)" : ")"));
        return;
      }
    }
    s.attack = SamplesOf(attackMs);
    s.decay = SamplesOf(decayMs);
    // Compared in samples after rounding. The defaults alone take 3 ms, so a 2 ms tone needs a
    // shorter attack or decay spelled out.
    if (s.attack + s.decay > s.samples) {
      Fail(line, "attack and decay (" + Fmt(attackMs + decayMs) + " ms) are longer than the tone");
      return;
    }
    current_->layers.back().push_back(s);
  }

  const std::string& file_;
  Diags& diags_;
  std::array<std::optional<Recipe>, kEffects> recipes_{};
  Recipe* current_ = nullptr;
};

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  // Lowest byte first whatever the machine: 0x1234 is written as 34 12 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::optional<SoundSet> ParseSounds(std::string_view text, const std::string& file, Diags& diags) {
  return SoundReader(file, diags).Read(text);
}

// Each effect is its rate, its sample count and the samples, with no table in front, so a reader
// finds effect n by stepping over the counts before it. Label, line and peak are not stored.
std::vector<uint8_t> EncodeSoundFile(const SoundSet& effects) {
  std::vector<uint8_t> out;
  for (const SoundEffect& e : effects) {
    PutU32(out, kStoredRate);
    PutU32(out, static_cast<uint32_t>(e.samples.size()));
    out.insert(out.end(), e.samples.begin(), e.samples.end());
  }
  return out;
}

}  // namespace mkdata
