// The machine: port decoding, interrupt delivery at safe points, Halt, the break path (Ctrl+C,
// a closed window, SIGINT, SIGTERM and SIGHUP), the recording of its input, and the system's own
// handlers on vectors 8 and 9.
// Depends on: machine.h, settings.h, POSIX signals. Owns: the Machine in place, the flag
// of the break signals.
#include "platform/machine.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/settings.h"

namespace pc {

namespace {

bool g_exit_hooked = false;

constexpr int kMaxDispatchesPerSafePoint = 4096;  // a runaway timer still lets the main line on
constexpr Cycles kNever = std::numeric_limits<Cycles>::max();

// Set by the SIGINT/SIGTERM/SIGHUP handler, taken at Halt. The handler does nothing but this
// lock-free store.
std::atomic<int> g_break_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

void OnBreakSignal(int) { g_break_signal.store(1, std::memory_order_relaxed); }

void IgnoreInterrupt() {}

void OnExit() {
  if (!Machine::in_place()) return;
  Machine& m = *Machine::in_place();
  m.FinishRecording();
  m.console.Flush();
  m.console.StopInput();
  m.host().Exiting(m);
  int code = m.host().ExitOverride();
  if (code >= 0) {
    std::fflush(nullptr);
    _exit(code);
  }
}

}  // namespace

void BiosTimerHandler() {
  Machine& m = Machine::Get();
  m.bios.Tick();
  m.Out(Pic::kCommandPort, 0x20);
}

void BiosKeyboardHandler() {
  Machine& m = Machine::Get();
  uint8_t b = m.In(Kbc::kDataPort);
  m.bios.ScanCode(b);
  m.Out(Pic::kCommandPort, 0x20);
}

bool Machine::game_keyboard() const { return vectors_[Pic::kVectorBase + 1] != &BiosKeyboardHandler; }

uint32_t MachineConfig::TicksOfDay() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  uint64_t seconds = static_cast<uint64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec;
  // The BIOS counts 65536-cycle ticks of the timer.
  return static_cast<uint32_t>(seconds * kPitHz / 65536 % Bios::kTicksPerDay);
}

bool MachineConfig::FromEnvironment(MachineConfig* config, std::string* error) {
  config->bios_ticks = TicksOfDay();
  return PortSetting("VUMO_SB", &config->sb_port, error) && PathSetting("VUMO_RECORD", &config->record_path, error);
}

Machine::Machine(const MachineConfig& config, std::unique_ptr<Host> host)
    : clock(host->real_clock()),
      sb(config.sb_port),
      bios(config.bios_ticks),
      host_(std::move(host)) {
  vectors_.fill(&IgnoreInterrupt);
  vectors_[Pic::kVectorBase + 0] = &BiosTimerHandler;
  vectors_[Pic::kVectorBase + 1] = &BiosKeyboardHandler;
  audio_ = host_->wants_audio();
  if (audio_) {
    sb.set_output([this](Cycles t, uint8_t level) { mixer.Dac(t, level); });
    speaker.set_output([this](Cycles t, uint32_t divisor) { mixer.Tone(t, divisor); });
  }
  if (!config.record_path.empty())
    record_.Open(config.record_path, config.bios_ticks, config.sb_port, &record_error_);
}

Machine::~Machine() {
  FinishRecording();
  if (Machine::current_ == this) Machine::current_ = nullptr;
}

Machine& Machine::Missing() {
  std::fprintf(stderr, "vumo: no machine was built before its first use\n");
  std::abort();
}

void Machine::Replace(std::unique_ptr<Machine> m) {
  delete Machine::current_;
  Machine::current_ = m.release();
  if (Machine::current_ && !g_exit_hooked) {
    g_exit_hooked = true;
    std::atexit(&OnExit);
  }
}

void Machine::PowerOn(std::unique_ptr<Host> host) {
  // Under a file-size limit (ulimit -f) a write that passes it fails with EFBIG, and each
  // writer says so and keeps what it had, rather than the program dying by SIGXFSZ with its
  // files cut and its closing text unsaid.
  signal(SIGXFSZ, SIG_IGN);
  MachineConfig config;
  std::string error;
  if (!MachineConfig::FromEnvironment(&config, &error)) {
    std::fprintf(stderr, "vumo: %s\n", error.c_str());
    std::exit(2);
  }
  host->Configure(config);
  auto m = std::make_unique<Machine>(config, std::move(host));
  if (!m->record_error().empty()) {
    // A recording asked for and not made would be missed when it matters: refused up front.
    std::fprintf(stderr, "vumo: %s\n", m->record_error().c_str());
    std::exit(2);
  }
  Replace(std::move(m));
}

void Machine::CatchBreakSignals() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = &OnBreakSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART | SA_RESETHAND;
  // A closed terminal (SIGHUP) ends the game as Ctrl+C does, its recording and capture whole.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &sa, nullptr);
}

bool Machine::BreakSignalled() { return g_break_signal.load(std::memory_order_relaxed) != 0; }

uint8_t Machine::In(uint16_t port) {
  clock.Advance(kBusCycle);
  Cycles now = clock.now();
  uint8_t v = 0xFF;
  if (port == Pic::kCommandPort || port == Pic::kDataPort) {
    v = pic.Read(port);
  } else if (port >= Pit::kChannel0Port && port <= Pit::kControlPort) {
    v = pit.Read(port, now);
  } else if (port == Kbc::kDataPort || port == Kbc::kStatusPort) {
    v = kbc.Read(port);
  } else if (port == Speaker::kPort) {
    v = speaker.Read(now);
  } else if ((port >= Vga::kPelMaskPort && port <= Vga::kDacDataPort) ||
             port == Vga::kInputStatusPort) {
    v = vga.Read(port, now);
  } else if (sb.Claims(port)) {
    v = sb.Read(port, now);
  }
  SafePoint();
  return v;
}

void Machine::Out(uint16_t port, uint8_t value) {
  clock.Advance(kBusCycle);
  Cycles now = clock.now();
  if (port == Pic::kCommandPort || port == Pic::kDataPort) {
    pic.Write(port, value);
  } else if (port >= Pit::kChannel0Port && port <= Pit::kControlPort) {
    pit.Write(port, value, now);
    speaker.Update(now, pit);
  } else if (port == Speaker::kPort) {
    speaker.Write(value, now, pit);
  } else if (port >= Vga::kPelMaskPort && port <= Vga::kDacDataPort) {
    vga.Write(port, value);
  } else if (sb.Claims(port)) {
    sb.Write(port, value, now);
  }
  SafePoint();
}

void Machine::Service() {
  Cycles now = clock.now();
  if (!(if_ && depth_ == 0)) {
    // Nothing can be delivered here: a tick that falls while one waits is lost, as on the PIC.
    TakeTicks(now);
    if (kbc.Due(now) && kbc.Service(now)) pic.Raise(1);
  }
  if (now >= next_frame_at_) {
    SeeFrame(Vga::FrameAt(now));
    // The recording reaches its file once a frame: a run that dies keeps its input.
    record_.Frame(halts_, now);
    if (vga.mode() == 0x13) host_->Present(*this);
  }
}

inline bool Machine::Due(Cycles now) const {
  // Most port accesses fall between events: then Service and Deliver would find nothing.
  return now >= next_frame_at_ || now >= pit.NextTick() || kbc.Due(now) ||
         (if_ && depth_ == 0 && pic.Next() >= 0);
}

void Machine::SeeFrame(uint64_t frame) {
  last_frame_ = frame;
  last_frame_at_ = Vga::FrameStart(frame);
  next_frame_at_ = Vga::FrameStart(frame + 1);
}

Cycles Machine::NextRetraceEdge(Cycles now) const {
  if (now < last_frame_at_ || now >= next_frame_at_) return Vga::NextEdge(now);
  Cycles retrace_end = last_frame_at_ + Vga::kRetraceCycles;
  return last_frame_ > 0 && now < retrace_end ? retrace_end : next_frame_at_;
}

void Machine::TakeTicks(Cycles now) {
  // The PIC holds one timer request; the ticks that fall while it waits are lost.
  while (pit.TakeTick(now)) {
    if (pic.Pending(0)) {
      ++lost_ticks_;
    } else {
      pic.Raise(0);
    }
  }
}

void Machine::Dispatch(int irq) {
  pic.Acknowledge(irq);
  bool saved = if_;
  if_ = false;
  ++depth_;
  ++dispatched_;
  vectors_[Pic::kVectorBase + irq]();
  --depth_;
  if_ = saved;
}

void Machine::Deliver() {
  for (int n = 0; n < kMaxDispatchesPerSafePoint; ++n) {
    Cycles now = clock.now();
    TakeTicks(now);
    if (kbc.Due(now) && kbc.Service(now)) pic.Raise(1);
    int irq = pic.Next();
    if (irq < 0) return;
    Dispatch(irq);
  }
}

inline bool Machine::AheadOfHost() {
  if (!clock.real()) return false;
  if (!to_retrace_) return clock.AheadOfHost(kMaxAhead);
  // Ahead once machine time reaches the first retrace start after the host's now and
  // the host's lead: the machine renders a retrace's sound before the host reaches it, and
  // sleeps at the next retrace until the lead before it is due (WakeAt). The sound of
  // those milliseconds is in the ring before the host needs it, so a wake that comes late
  // by as much finds it there; the picture is shown as early.
  if (clock.now() < ahead_until_ && clock.lag_drops() == lag_drops_seen_) return false;
  lag_drops_seen_ = clock.lag_drops();
  ahead_until_ = Vga::FrameStart(Vga::FrameAt(clock.RealNow() + lead_) + 1);
  return clock.now() >= ahead_until_;
}

void Machine::SafePoint() {
  // The wait comes first, so that a retrace reached ahead of the host is shown when it is due.
  if (AheadOfHost()) host_->WaitUntil(*this, WakeAt());
  if (Due(clock.now())) {
    Service();
    if (if_ && depth_ == 0) Deliver();
  }
  if (break_requested_ && depth_ == 0 && !in_break_) TakeBreak();
}

void Machine::HaltCpu() {
  ++halts_;
  uint64_t before = dispatched_;
  SafePoint();
  if (dispatched_ == before) {
    Cycles now = clock.now();
    Cycles next = std::min({pit.NextTick(), kbc.NextEvent(now), NextRetraceEdge(now),
                            host_->NextInput(*this)});
    if (next != kNever) clock.JumpTo(next);
    if (clock.real()) {
      // Machine time may run up to kMaxAhead ahead of the host before Halt sleeps: the
      // ticks of a millisecond come in one wake-up instead of five, and none drifts.
      if (const Cycles limit = host_->CatchUpLimit(kMaxLag); limit != kNever) clock.DropLag(limit);
      if (AheadOfHost()) host_->WaitUntil(*this, WakeAt());
    }
    host_->Poll(*this);
    // A break signal goes in where the host's input does, so that a replay takes it at
    // the same Halt; after the host's input of that Halt, which came before it.
    if (g_break_signal.load(std::memory_order_relaxed) && g_break_signal.exchange(0, std::memory_order_relaxed))
      HostBreak();
    SafePoint();
  }
  if (audio_) RenderAudio();
}

void Machine::FinishRecording() { record_.Finish(halts_, clock.now()); }

void Machine::RenderAudio() {
  mixer.RenderTo(clock.now());
  host_->Audio(*this);
}

void Machine::Chain(InterruptHandler h) {
  if (h) h();
}

void Machine::SetVideoMode(int mode) {
  if (mode != 0x13 && mode != 3) return;
  vga.SetMode(mode);
  SeeFrame(Vga::FrameAt(clock.now()));
  host_->VideoMode(*this, mode);
  to_retrace_ = host_->runs_ahead_to_retrace();
  lead_ = to_retrace_ ? host_->retrace_lead() : 0;
  ahead_until_ = 0;
  SafePoint();
}

void Machine::HostKey(KeyCode key, bool down) {
  RecordedInput e;
  e.kind = down ? RecordedInput::Kind::kKeyDown : RecordedInput::Kind::kKeyUp;
  e.key = key;
  tap_ ? tap_->Tap(*this, e) : TakeInput(e);
}

void Machine::HostReleaseAll() {
  RecordedInput e;
  e.kind = RecordedInput::Kind::kReleaseAll;
  tap_ ? tap_->Tap(*this, e) : TakeInput(e);
}

void Machine::HostConsoleKey(uint8_t ascii, uint8_t scan) {
  RecordedInput e;
  e.kind = RecordedInput::Kind::kConsole;
  e.ascii = ascii;
  e.scan = scan;
  tap_ ? tap_->Tap(*this, e) : TakeInput(e);
}

void Machine::HostBreak() {
  RecordedInput e;
  e.kind = RecordedInput::Kind::kBreak;
  tap_ ? tap_->Tap(*this, e) : TakeInput(e);
}

void Machine::TakeInput(const RecordedInput& e) {
  record_.Write(halts_, clock.now(), e);
  switch (e.kind) {
    case RecordedInput::Kind::kKeyDown: kbc.Press(e.key, clock.now()); break;
    case RecordedInput::Kind::kKeyUp: kbc.Release(e.key, clock.now()); break;
    case RecordedInput::Kind::kReleaseAll: kbc.ReleaseAll(clock.now()); break;
    case RecordedInput::Kind::kConsole: bios.Put(e.ascii, e.scan); break;
    case RecordedInput::Kind::kBreak:
      record_.Flush();
      break_requested_ = true;
      break;
  }
}

void Machine::TakeBreak() {
  in_break_ = true;
  break_requested_ = false;
  if (break_handler_) break_handler_();
  // The handler came back, or there is none: the machine ends the program itself.
  SetVideoMode(3);
  std::exit(0);
}

}  // namespace pc
