// state_digest: the whole program replaying a recording on the virtual clock, with a front end
// of its own that prints the machine's state as it goes: every VUMO_DIGEST_EVERY ms of
// machine time (500 by default), at the first retrace in mode 13h from then on, one line
//   <ms> <cycle> <halts> <picture> <palette> <sound> <samples>
// (the retrace's machine time, the Halt calls so far, FNV-1a 64 of display memory, of the DAC
// and pel mask, and of the 16-bit samples rendered since the line before, with their count),
// and at the program's end "end <cycle> <halts> - - <sound> <samples>". Built natively and
// for the page (wasm32, run under node), so that a test can see both builds take the same
// keys to the same state, line by line. A replay that strays from its recording, or runs past
// its end, says so on stderr and ends with status 3.
// Settings: VUMO_REPLAY (the recording), VUMO_DIGEST_EVERY. Run in a scratch copy of the
// data folder: the game writes its settings file there at EXIT.
// Depends on: main/ (the program, whose BuildMachine this is), platform/machine.h,
// platform/recording.h, platform/replay_feeder.h, platform/vga.h. Owns: no globals.
#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "main/machine_setup.h"
#include "platform/machine.h"
#include "platform/recording.h"
#include "platform/replay_feeder.h"
#include "platform/vga.h"

namespace {

using pc::Cycles;

constexpr uint64_t kDefaultEveryMs = 500;
constexpr uint64_t kRunOnMs = 2000;  // past the recording's end with nothing happening: diverged
constexpr int kStrayStatus = 3;
constexpr uint64_t kFnvStart = 14695981039346656037ull;

uint64_t Fnv1a(uint64_t h, const uint8_t* p, size_t n) {
  for (size_t k = 0; k < n; ++k) h = (h ^ p[k]) * 1099511628211ull;
  return h;
}

[[noreturn]] void Refuse(const std::string& line) {
  std::fprintf(stderr, "state_digest: %s\n", line.c_str());
  std::exit(2);
}

class DigestHost final : public pc::Host {
 public:
  DigestHost(pc::Recording replay, uint64_t every_ms)
      : replay_(std::move(replay)), feeder_(replay_.inputs), every_(pc::MsToCycles(every_ms)), every_ms_(every_ms) {}

  void Configure(pc::MachineConfig& config) override {
    config.bios_ticks = replay_.bios_ticks;
    config.sb_port = replay_.sb_port;
  }
  bool real_clock() const override { return false; }
  bool brings_keys() const override { return true; }
  void VideoMode(pc::Machine&, int) override {}
  bool wants_audio() const override { return true; }

  void Present(pc::Machine& m) override {
    const Cycles now = m.clock.now();
    if (now < next_point_) return;
    const auto* pixels = reinterpret_cast<const uint8_t*>(pc::video_memory);
    uint64_t palette = Fnv1a(kFnvStart, m.vga.dac().data(), m.vga.dac().size());
    const uint8_t mask = m.vga.pel_mask();
    palette = Fnv1a(palette, &mask, 1);
    std::printf("%" PRIu64 " %" PRIu64 " %" PRIu64 " %016" PRIx64 " %016" PRIx64 " %016" PRIx64 " %" PRIu64 "\n",
                next_point_ms_, now, m.halts(), Fnv1a(kFnvStart, pixels, pc::kScreenBytes), palette, sound_, samples_);
    sound_ = kFnvStart;
    samples_ = 0;
    while (next_point_ <= now) {
      next_point_ += every_;
      next_point_ms_ += every_ms_;
    }
  }

  void Audio(pc::Machine& m) override {
    std::array<int16_t, 1024> buf;
    while (size_t n = m.mixer.Take(buf.data(), buf.size())) {
      for (size_t i = 0; i < n; ++i) {
        const auto s = static_cast<uint16_t>(buf[i]);
        const uint8_t bytes[2] = {static_cast<uint8_t>(s & 0xFF), static_cast<uint8_t>(s >> 8)};
        sound_ = Fnv1a(sound_, bytes, 2);
      }
      samples_ += n;
    }
  }

  void Poll(pc::Machine& m) override {
    feeder_.Feed(m);
    if (!ran_past_ && feeder_.done() && m.clock.now() > replay_.last_when + pc::MsToCycles(kRunOnMs)) {
      ran_past_ = true;
      std::fprintf(stderr, "state_digest: the replay went on past the end of its recording: it diverged\n");
      m.HostBreak();
    }
  }
  Cycles NextInput(const pc::Machine& m) const override { return feeder_.NextInput(m); }
  void WaitUntil(pc::Machine&, Cycles) override {}

  void Exiting(pc::Machine& m) override {
    m.mixer.RenderTo(m.clock.now());
    Audio(m);
    std::printf("end %" PRIu64 " %" PRIu64 " - - %016" PRIx64 " %" PRIu64 "\n", m.clock.now(), m.halts(), sound_,
                samples_);
    // The recorded run's end line: the replay ends at the same Halt and time.
    const bool ended_apart = replay_.finished && (m.halts() != replay_.last_halt || m.clock.now() != replay_.last_when);
    if (ended_apart)
      std::fprintf(stderr, "state_digest: the replay ended at Halt %" PRIu64 ", cycle %" PRIu64
                   ", its recording at Halt %" PRIu64 ", cycle %" PRIu64 "\n",
                   m.halts(), m.clock.now(), replay_.last_halt, replay_.last_when);
    std::fflush(nullptr);
    strayed_ = ran_past_ || ended_apart || !feeder_.done();
  }
  int ExitOverride() const override { return strayed_ ? kStrayStatus : -1; }

 private:
  pc::Recording replay_;
  pc::ReplayFeeder feeder_;
  Cycles every_;
  uint64_t every_ms_;
  Cycles next_point_ = 0;
  uint64_t next_point_ms_ = 0;
  uint64_t sound_ = kFnvStart;  // the samples since the last line
  uint64_t samples_ = 0;
  bool ran_past_ = false;
  bool strayed_ = false;
};

}  // namespace

void BuildMachine() {
  const char* path = std::getenv("VUMO_REPLAY");
  if (!path || !*path) Refuse("VUMO_REPLAY must name the recording to replay");
  pc::Recording replay;
  std::string error;
  if (!pc::ReadRecording(path, &replay, &error)) Refuse(error);
  uint64_t every = kDefaultEveryMs;
  if (const char* e = std::getenv("VUMO_DIGEST_EVERY"); e && *e) {
    char* end = nullptr;
    every = std::strtoull(e, &end, 10);
    if (*end || every == 0 || every > 3600000) Refuse(std::string("VUMO_DIGEST_EVERY: not a time in ms: ") + e);
  }
  pc::Machine::PowerOn(std::make_unique<DigestHost>(std::move(replay), every));
}
