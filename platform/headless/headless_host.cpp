// The headless front end: scripted and replayed input injected at Halt, screenshots taken
// when due, sound appended to a WAV file, and either no pacing at all (the virtual clock)
// or precise sleeps against the host's monotonic clock.
// Depends on: headless_host.h, png_writer.h, wav_writer.h, machine.h, recording.h, replay_feeder.h,
// safe_file.h, settings.h, key_profile.h (the key file's name). Owns: no globals.
#include "platform/headless/headless_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/headless/png_writer.h"
#include "platform/headless/wav_writer.h"
#include "platform/key_profile.h"
#include "platform/replay_feeder.h"
#include "platform/safe_file.h"
#include "platform/settings.h"

namespace pc {

namespace {

constexpr Cycles kNever = std::numeric_limits<Cycles>::max();
constexpr uint64_t kRunOnMs = 1000;          // input that runs out lets the program go on this long
constexpr int kRunOutStatus = 3;             // and then ends it with this exit status (but see RunOut)
constexpr size_t kAudioChunk = 4096;         // samples taken from the mixer at a time
constexpr int kPictureBytes = kScreenBytes * 3;  // one screenshot, r g b a pixel
constexpr const char* kWavName = "sound.wav";

// Machine time in whole milliseconds, to the nearest (for messages: the times a script names
// come out as they were written).
uint64_t CyclesToMs(Cycles c) {
  return static_cast<uint64_t>((static_cast<unsigned __int128>(c) * 1000 + kPitHz / 2) / kPitHz);
}

std::string Hex(int v) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(v));
  return text;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Creates and removes a file in dir: the only sure test that it can be written (as root,
// access() says yes to a read-only mount).
bool CanWriteIn(const std::string& dir, std::string* why) {
  std::string probe = Join(dir.empty() ? "." : dir, ".vumo-probe-" + std::to_string(getpid()));
  std::string said;
  int fd = CreateNew(probe, &said);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  close(fd);
  unlink(probe.c_str());
  return true;
}

// Sleeps until tp on the steady clock, which is CLOCK_MONOTONIC under Linux.
void SleepUntil(std::chrono::steady_clock::time_point tp) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(tp.time_since_epoch()).count();
  if (ns <= 0) return;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(ns / 1000000000);
  ts.tv_nsec = static_cast<long>(ns % 1000000000);
  // A break signal ends the sleep: the Halt that sleeps takes it.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR && !Machine::BreakSignalled()) {
  }
}

// What ran out last, when the input runs out before the program ends.
enum class RunOut {
  kScript,         // a script without "end": exit status 3
  kReplayPastEnd,  // a whole recording whose run ended, and the replay did not: it diverged, 3
  kReplayCut,      // a recording cut short: it played all it holds; the program's own status
};

class HeadlessHost final : public Host {
 public:
  explicit HeadlessHost(const HeadlessSettings& settings) : settings_(settings), replay_(settings.replay) {
    for (const ScriptEvent& e : settings_.script.events) {
      (e.kind == ScriptEvent::Kind::kShot ? shots_ : inputs_).push_back(e);
    }
    if ((settings_.has_script || settings_.has_replay) && !(settings_.has_script && settings_.script.has_end)) {
      // Out of input once the script's last line and the recording's last line are done.
      Cycles last = settings_.has_script ? MsToCycles(settings_.script.last_ms) : 0;
      ran_out_ms_ = settings_.script.last_ms;
      run_out_ = RunOut::kScript;
      const Recording& rec = settings_.replay;
      if (settings_.has_replay && (!settings_.has_script || rec.last_when >= last)) {
        last = rec.last_when;
        ran_out_ms_ = CyclesToMs(last);
        run_out_ = rec.finished ? RunOut::kReplayPastEnd : RunOut::kReplayCut;
      }
      run_out_at_ = last + MsToCycles(kRunOnMs);
    }
    SeeNextInput();
    SeeNextShot();
  }

  bool OpenCapture(std::string* error) {
    const std::string& dir = settings_.capture_dir;
    std::string why;
    if (settings_.capture_set) {
      if (!wav_.Open(Join(dir, kWavName), Mixer::kDefaultRate, &why)) {
        *error = "cannot write to capture folder " + dir + " (" + why + ")";
        return false;
      }
    } else if (!shots_.empty() && !CanWriteIn(dir, &why)) {
      *error = "cannot write to capture folder " + (dir.empty() ? std::string(".") : dir) + " (" + why + ")";
      return false;
    }
    return true;
  }

  void Configure(MachineConfig& config) override {
    config.bios_ticks = settings_.bios_ticks;
    if (settings_.has_replay) {
      // The recorded run's own start: the same clock and card, or the replay cannot match.
      // A setting that asks for another start is not taken, and is said to be not taken.
      const Recording& rec = settings_.replay;
      if (settings_.bios_ticks_set && settings_.bios_ticks != rec.bios_ticks)
        std::fprintf(stderr,
                     "vumo: the replay starts with its recording's BIOS clock, %u ticks, not VUMO_BIOS_TICKS=%u: "
                     "its run cannot be matched from another start\n",
                     rec.bios_ticks, settings_.bios_ticks);
      const char* sb = std::getenv("VUMO_SB");
      if (sb && *sb && config.sb_port != rec.sb_port)
        std::fprintf(stderr,
                     "vumo: the replay starts with its recording's Sound Blaster (%s), not VUMO_SB=%s: its run "
                     "cannot be matched from another start\n",
                     rec.sb_port == SoundBlaster::kNoCard ? "none" : ("port " + Hex(rec.sb_port)).c_str(), sb);
      config.bios_ticks = rec.bios_ticks;
      config.sb_port = rec.sb_port;
    }
  }

  bool real_clock() const override { return settings_.real_clock; }
  void VideoMode(Machine&, int) override {}
  void Present(Machine& m) override { TakeDueShots(m); }
  bool wants_audio() const override { return settings_.capture_set; }

  void Audio(Machine& m) override { DrainAudio(m); }

  void Poll(Machine& m) override {
    Cycles now = m.clock.now();
    // Most Halts come between the script's lines, the recording's inputs and the shots.
    if (now < input_at_ && now < shot_at_ && now < run_out_at_ && !replay_.Due(m.halts(), now)) return;
    for (; input_at_ <= now; SeeNextInput()) {
      const ScriptEvent& e = inputs_[next_input_++];
      switch (e.kind) {
        case ScriptEvent::Kind::kPress: m.HostKey(e.key, true); break;
        case ScriptEvent::Kind::kRelease: m.HostKey(e.key, false); break;
        case ScriptEvent::Kind::kEnd: m.HostBreak(); break;
        case ScriptEvent::Kind::kShot: break;
      }
    }
    if (replay_.Due(m.halts(), now)) replay_.Feed(m);
    TakeDueShots(m);
    if (run_out_at_ != kNever && !ran_out_ && now >= run_out_at_ && InputDone()) {
      ran_out_ = true;
      const auto ms = static_cast<unsigned long long>(ran_out_ms_);
      switch (run_out_) {
        case RunOut::kScript:
          exit_status_ = kRunOutStatus;
          std::fprintf(stderr, "vumo: script ran out at %llu ms\n", ms);
          break;
        case RunOut::kReplayPastEnd:
          exit_status_ = kRunOutStatus;
          std::fprintf(stderr, "vumo: the replay went on past the end of the recorded run at %llu ms: it diverged\n",
                       ms);
          break;
        case RunOut::kReplayCut:
          std::fprintf(stderr,
                       "vumo: the recording was cut short at %llu ms (its run did not end there): the replay "
                       "played all it holds\n",
                       ms);
          break;
      }
      m.HostBreak();
    }
  }

  Cycles NextInput(const Machine& m) const override {
    Cycles next = input_at_;
    // A recorded input stops its Halt where the recorded run's Halt stopped. A live run
    // took it at the time that Halt reached anyway; a scripted one stopped there for it.
    next = std::min(next, replay_.NextInput(m));
    if (run_out_at_ != kNever && !ran_out_ && InputDone()) next = std::min(next, run_out_at_);
    return next;
  }

  void WaitUntil(Machine& m, Cycles t) override {
    if (m.clock.real()) SleepUntil(m.clock.RealAt(t));
  }

  void Exiting(Machine& m) override {
    if (exited_) return;
    exited_ = true;
    CheckReplayEnd(m);
    if (wav_.is_open()) {
      m.mixer.RenderTo(m.clock.now());
      DrainAudio(m);
      wav_.set_rate(m.mixer.rate());
      wav_.Finish();  // which says so when the file could not take it all
    }
    for (size_t i = next_shot_; i < shots_.size(); ++i) {
      std::fprintf(stderr, "vumo: screenshot %s at %llu ms not taken: the program ended at %llu ms\n",
                   shots_[i].shot.c_str(), static_cast<unsigned long long>(shots_[i].ms),
                   static_cast<unsigned long long>(CyclesToMs(m.clock.now())));
    }
    std::fflush(nullptr);
  }

  bool brings_keys() const override { return settings_.has_script || settings_.has_replay; }
  int ExitOverride() const override { return exit_status_; }

 private:
  // A replay that diverged ends with exit status 3. A whole recording's replay that took all
  // its input ends where its run ended, at the same Halt and time; one that ends elsewhere on
  // its own (no script's end, no run-out) went another way, and is said to.
  void CheckReplayEnd(const Machine& m) {
    if (replay_.diverged()) exit_status_ = kRunOutStatus;
    const Recording& rec = settings_.replay;
    if (!settings_.has_replay || !rec.finished || !replay_.done() || replay_.diverged() || ran_out_ ||
        (settings_.has_script && settings_.script.has_end))
      return;
    const Cycles now = m.clock.now();
    if (m.halts() == rec.last_halt && now == rec.last_when) return;
    exit_status_ = kRunOutStatus;
    std::fprintf(stderr,
                 "vumo: warning: the replay diverged: its run ended at halt %llu at time %llu, the replay at halt "
                 "%llu at time %llu\n",
                 static_cast<unsigned long long>(rec.last_halt), static_cast<unsigned long long>(rec.last_when),
                 static_cast<unsigned long long>(m.halts()), static_cast<unsigned long long>(now));
  }

  bool InputDone() const {
    return next_input_ == inputs_.size() && replay_.done();
  }

  // The machine times of the next script line and the next shot (kNever after the last).
  void SeeNextInput() { input_at_ = next_input_ < inputs_.size() ? MsToCycles(inputs_[next_input_].ms) : kNever; }
  void SeeNextShot() { shot_at_ = next_shot_ < shots_.size() ? MsToCycles(shots_[next_shot_].ms) : kNever; }

  void TakeDueShots(Machine& m) {
    Cycles now = m.clock.now();
    for (; shot_at_ <= now; ++next_shot_, SeeNextShot()) {
      if (!picture_) picture_ = std::make_unique<std::array<uint8_t, kPictureBytes>>();
      m.vga.Picture(picture_->data());
      std::string path = Join(settings_.capture_dir, shots_[next_shot_].shot);
      std::string error;
      if (!WritePng(path, kScreenWidth, kScreenHeight, picture_->data(), &error))
        std::fprintf(stderr, "vumo: cannot write screenshot %s\n", error.c_str());
    }
  }

  void DrainAudio(Machine& m) {
    std::array<int16_t, kAudioChunk> buf;
    while (size_t n = m.mixer.Take(buf.data(), buf.size())) {
      if (wav_.is_open()) wav_.Write(buf.data(), n);
    }
  }

  HeadlessSettings settings_;
  std::vector<ScriptEvent> inputs_;  // keys and the end, in time order
  std::vector<ScriptEvent> shots_;   // screenshots, in time order
  ReplayFeeder replay_;               // the recording's inputs (none without VUMO_REPLAY)
  size_t next_input_ = 0, next_shot_ = 0;
  Cycles input_at_ = kNever, shot_at_ = kNever;  // their times
  Cycles run_out_at_ = kNever;       // when input that ran out ends the run
  RunOut run_out_ = RunOut::kScript; // and what ran out
  uint64_t ran_out_ms_ = 0;
  bool ran_out_ = false;
  bool exited_ = false;
  int exit_status_ = -1;
  WavWriter wav_;
  std::unique_ptr<std::array<uint8_t, kPictureBytes>> picture_;
};

}  // namespace

bool HeadlessSettingsFromEnvironment(HeadlessSettings* settings, std::string* error) {
  HeadlessSettings s;
  uint64_t ticks = s.bios_ticks;
  std::string script, replay;
  if (!FlagSetting("VUMO_REALTIME", &s.real_clock, error) ||
      !NumberSetting("VUMO_BIOS_TICKS", 0, Bios::kTicksPerDay - 1, &ticks, error) ||
      !PathSetting("VUMO_SCRIPT", &script, error) || !PathSetting("VUMO_REPLAY", &replay, error) ||
      !PathSetting("VUMO_CAPTURE", &s.capture_dir, error))
    return false;
  s.bios_ticks = static_cast<uint32_t>(ticks);
  const char* given = std::getenv("VUMO_BIOS_TICKS");
  s.bios_ticks_set = given && *given;
  if (!script.empty()) {
    if (!ReadScript(script, &s.script, error)) return false;
    s.has_script = true;
  }
  if (!replay.empty()) {
    if (!ReadRecording(replay, &s.replay, error)) return false;
    s.has_replay = true;
  }
  s.capture_set = !s.capture_dir.empty();
  *settings = std::move(s);
  return true;
}

std::unique_ptr<Host> CreateHeadlessHost(const HeadlessSettings& settings, std::string* error) {
  auto host = std::make_unique<HeadlessHost>(settings);
  if (!host->OpenCapture(error)) return nullptr;
  return host;
}

std::unique_ptr<Host> CreateHeadlessHost() {
  HeadlessSettings settings;
  std::string error;
  std::unique_ptr<Host> host;
  if (HeadlessSettingsFromEnvironment(&settings, &error)) host = CreateHeadlessHost(settings, &error);
  if (!host) {
    std::fprintf(stderr, "vumo: %s\n", error.c_str());
    std::exit(2);
  }
  // The key file moves the keys of the window's keyboard; here the keys are the script's.
  struct stat st;
  if (lstat(kKeyFile, &st) == 0)
    std::fprintf(stderr, "vumo: %s: the headless front end does not read the key file; the keys are the game's own\n",
                 kKeyFile);
  // Ctrl+C or a kill: the program ends the way a closed window ends it, its files whole.
  Machine::CatchBreakSignals();
  return host;
}

}  // namespace pc
