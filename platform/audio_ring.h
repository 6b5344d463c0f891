// The sound's way to a front end's audio callback: a lock-free ring of the machine's rendered
// samples, and the callback's reader, which keeps the ring's fill near a small target with a
// gentle fractional resampler (the device's clock and the host's steady clock drift apart
// slowly) and fades out instead of clicking when the ring runs dry. The SDL window's audio
// device and the page's WebAudio callback both play through them.
// Depends on: <atomic>, <cstdint>. Owns: no globals.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace pc {

// A single-producer, single-consumer ring of samples: the game's thread pushes, the audio
// callback reads. Positions count samples since the start, so full and empty differ.
class SampleRing {
 public:
  static constexpr size_t kCapacity = 8192;  // samples held: 170 ms at 48 kHz, a power of two

  size_t Push(const int16_t* samples, size_t n) {
    size_t head = head_.load(std::memory_order_relaxed);
    size_t room = kCapacity - (head - tail_.load(std::memory_order_acquire));
    if (n > room) n = room;
    for (size_t i = 0; i < n; ++i) buf_[(head + i) & (kCapacity - 1)] = samples[i];
    head_.store(head + n, std::memory_order_release);
    return n;
  }
  //   producer: appends up to n samples, as many as fit; returns how many
  size_t Available() const {
    return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_relaxed);
  }
  //   consumer: samples that can be read now
  int16_t At(size_t i) const { return buf_[(tail_.load(std::memory_order_relaxed) + i) & (kCapacity - 1)]; }
  //   consumer: the sample i places after the oldest, for i < Available()
  void Consume(size_t n) { tail_.store(tail_.load(std::memory_order_relaxed) + n, std::memory_order_release); }
  //   consumer: drops the n oldest samples, n <= Available()

 private:
  std::array<int16_t, kCapacity> buf_{};
  alignas(64) std::atomic<size_t> head_{0};  // samples pushed so far
  alignas(64) std::atomic<size_t> tail_{0};  // samples consumed so far
};

// The audio callback's side: reads the ring at a ratio of 1 plus 4000 ppm at most,
// steered by the ring's fill, with linear interpolation; primes to the target fill before
// playing, fades out the last level on an underrun and fades back in when it resumes.
class DriftResampler {
 public:
  static constexpr double kMaxPpm = 4000.0;         // largest rate correction (a cheap card's crystal is 2000 off)
  static constexpr double kPpmPerSample = 20.0;      // correction for each sample of fill error
  static constexpr double kIntegralSeconds = 10.0;   // the drift estimate's integration time
  static constexpr double kFillSmoothing = 0.05;     // weight of each callback's fill in the average
  static constexpr double kRate = 48000.0;           // output samples a second
  static constexpr double kMaxRateError = 0.08;      // a device's rate measured off by more is not followed
  static constexpr int64_t kRateSettleNs = 2000000000;  // the device's rate is measured over at least this
  static constexpr int64_t kStallNs = 50000000;      // a gap between callbacks longer than this restarts it
  static constexpr int kFadeSamples = 96;          // fade-in after a gap, 2 ms at 48 kHz
  static constexpr float kDecay = 0.995f;          // per sample while the ring is dry
  static constexpr uint64_t kSettleSamples = 5 * 48000;  // output after which the fill counts as settled

  // target: ring fill in samples kept at the start of each callback; max_fill: a fill above
  // this (after a stall of the host) is cut back to the target at once; slip: where the
  // fill is what is due (the caller tells what is not due yet), a fill that stays more than
  // this above the target on average is cut back to it (a device that fell behind and does
  // not catch up: its sound would stay late), 0 for never.
  DriftResampler(size_t target, size_t max_fill, size_t slip = 0) : target_(target), max_fill_(max_fill), slip_(slip) {}

  void Render(SampleRing& ring, int16_t* out, size_t n, int64_t now_ns = -1, size_t ahead = 0) {
    MeasureRate(n, now_ns);
    size_t avail = ring.Available();
    // The fill that is steered: the ring's samples less those not due yet on the host's
    // clock (a producer that runs ahead of it in bursts), what the device is behind by.
    ahead = std::min(ahead, avail);
    if (!primed_) {
      if (avail - ahead < target_) {
        Tail(out, 0, n);
        return;
      }
      primed_ = true;
      fade_ = 0;
      frac_ = 0;
      cur_ = 0;
      fill_error_ = 0;
      // What came while waiting is more than the target: start from the target, so the
      // steering does not learn a drift from the wait.
      ring.Consume(avail - ahead - target_);
      avail = target_ + ahead;
    }
    if (avail - ahead > max_fill_) {
      ring.Consume(avail - ahead - target_);
      avail = target_ + ahead;
      ++skips_;
      fade_ = 0;  // the cut is a jump: fade the new sound in over the old level
    }
    const size_t fill = avail - ahead;
    if (fill < min_fill_) min_fill_ = fill;
    if (fill > max_fill_seen_) max_fill_seen_ = fill;
    if (played_ >= kSettleSamples) {
      settled_min_ = std::min(settled_min_, fill);
      settled_max_ = std::max(settled_max_, fill);
    }
    played_ += n;
    fill_error_ += kFillSmoothing * (static_cast<double>(fill) - static_cast<double>(target_) - fill_error_);
    if (slip_ > 0 && fill_error_ > static_cast<double>(slip_) && fill > target_ + slip_) {
      // The device slipped: what it fell behind by would stay in the fill, and each sound
      // that much later, for the seconds the steering takes. One cut, faded in.
      ring.Consume(fill - target_);
      avail -= fill - target_;
      // The device played what it fell behind by (its own silence): counted as taken, the
      // slip does not pass for a slower device in its measured rate.
      if (rate_from_ns_ >= 0) rate_samples_ += fill - target_;
      fill_error_ = 0;
      ++slips_;
      fade_ = 0;
    }
    // Proportional to the fill's error, plus a slow integral that learns the drift itself, so
    // the fill settles on the target; both within kMaxPpm.
    double p = std::max(-kMaxPpm, std::min(kMaxPpm, fill_error_ * kPpmPerSample));
    drift_ppm_ += p * static_cast<double>(n) / kRate / kIntegralSeconds;
    drift_ppm_ = std::max(-kMaxPpm, std::min(kMaxPpm, drift_ppm_));
    double ppm = std::max(-kMaxPpm, std::min(kMaxPpm, p + drift_ppm_));
    // The device's own rate against the host's clock (which the machine keeps exactly), where
    // it is known, comes first; the steering takes what is left.
    ratio_ = (1.0 + ppm * 1e-6) / rate_error_;

    size_t used = 0;  // samples of the ring consumed in this call
    for (size_t i = 0; i < n; ++i) {
      if (used >= avail) {
        // Dry: the ring holds no next sample. Play out the level we had and wait to refill.
        ring.Consume(used);
        ++underruns_;
        primed_ = false;
        Tail(out, i, n);
        return;
      }
      float next = ring.At(used);
      float v = cur_ + static_cast<float>(frac_) * (next - cur_);
      if (fade_ < kFadeSamples) {
        float g = static_cast<float>(fade_) / kFadeSamples;
        tail_ *= kDecay;
        v = g * v + (1 - g) * tail_;
        ++fade_;
      }
      out[i] = Clamp(v);
      last_ = v;
      frac_ += ratio_;
      while (frac_ >= 1.0 && used < avail) {
        frac_ -= 1.0;
        cur_ = ring.At(used);
        ++used;
      }
    }
    ring.Consume(used);
    tail_ = last_;
  }
  //   fills out with n samples from the ring; now_ns (the host's steady clock, or -1 when
  //   unknown) lets it measure the device's rate; ahead: the ring's newest samples that are
  //   not due yet on the host's clock, left out of the fill it keeps at the target

  uint64_t underruns() const { return underruns_; }
  //   times the ring ran dry while playing
  uint64_t skips() const { return skips_; }
  //   times a fill above max_fill was cut back
  uint64_t slips() const { return slips_; }
  //   times a fill that stayed above the target by more than slip was cut back
  double ratio() const { return ratio_; }
  //   ring samples read per output sample in the last call
  size_t target() const { return target_; }
  //   the fill kept at the start of each call
  size_t min_fill() const { return min_fill_; }
  //   the lowest fill at the start of a call while playing (SIZE_MAX before any)
  size_t max_fill() const { return max_fill_seen_; }
  //   the highest fill at the start of a call while playing
  size_t settled_min_fill() const { return settled_min_; }
  size_t settled_max_fill() const { return settled_max_; }
  //   the same after the first kSettleSamples played (SIZE_MAX and 0 before)
  double device_rate() const { return rate_error_ * kRate; }
  //   output samples the device takes in a second of the host's clock, as measured (kRate
  //   until known)

 private:
  // The device's samples a second against the host's clock: the calls' samples since a first
  // call, once kRateSettleNs have passed; a stall starts the count again.
  void MeasureRate(size_t n, int64_t now_ns) {
    if (now_ns < 0) return;
    if (rate_from_ns_ < 0 || now_ns - last_ns_ > kStallNs) {
      rate_from_ns_ = now_ns;
      rate_samples_ = 0;
    } else {
      rate_samples_ += n;  // the samples of the calls after the first, over the time since it
      const int64_t span = now_ns - rate_from_ns_;
      if (span >= kRateSettleNs) {
        const double e = static_cast<double>(rate_samples_) * 1e9 / static_cast<double>(span) / kRate;
        if (e > 1.0 - kMaxRateError && e < 1.0 + kMaxRateError) {
          // The first measurement explains the drift the integral learnt until now.
          if (!rate_known_) drift_ppm_ = 0;
          rate_known_ = true;
          rate_error_ = e;
        }
      }
    }
    last_ns_ = now_ns;
  }

  // From sample i on: the last level, decaying towards silence.
  void Tail(int16_t* out, size_t i, size_t n) {
    for (; i < n; ++i) {
      last_ *= kDecay;
      out[i] = Clamp(last_);
    }
    tail_ = last_;
    fade_ = 0;
  }
  static int16_t Clamp(float v) {
    long s = std::lround(v);
    if (s > 32767) s = 32767;
    if (s < -32768) s = -32768;
    return static_cast<int16_t>(s);
  }

  size_t target_, max_fill_, slip_;
  bool primed_ = false;
  double frac_ = 0;        // position between cur_ and the ring's oldest sample
  double ratio_ = 1.0;
  double fill_error_ = 0;  // smoothed fill minus target, in samples
  double drift_ppm_ = 0;   // the integral: the device's drift against the host, as learnt
  double rate_error_ = 1.0;    // the device's rate over kRate, as measured
  int64_t rate_from_ns_ = -1;  // the first call of the measurement
  int64_t last_ns_ = 0;        // the last call
  uint64_t rate_samples_ = 0;
  bool rate_known_ = false;
  float cur_ = 0;          // the sample before the ring's oldest
  float last_ = 0;         // the last level played
  float tail_ = 0;         // the level faded out while a new sound fades in
  int fade_ = kFadeSamples;
  uint64_t underruns_ = 0, skips_ = 0, slips_ = 0;
  size_t min_fill_ = SIZE_MAX, max_fill_seen_ = 0;
  size_t settled_min_ = SIZE_MAX, settled_max_ = 0;
  uint64_t played_ = 0;  // samples played since the first start
};

}  // namespace pc
