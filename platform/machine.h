// The small PC the game runs on: its clock, devices, interrupt vectors and the safe
// points at which interrupts are delivered. One thread: a handler runs to its end before
// another starts, and nothing here needs a lock.
// Depends on: the devices (clock, pic, pit, kbc, vga, sblaster, speaker, bios, console),
// mixer.h, host.h, interrupt.h, recording.h (settings.h in machine.cpp). Owns: the Machine
// in place, reached through Machine::Get(); the program builds it (PowerOn) on the front end
// it chose; the flag that SIGINT, SIGTERM and SIGHUP set once CatchBreakSignals is called.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/interrupt.h"
#include "platform/kbc.h"
#include "platform/mixer.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "platform/recording.h"
#include "platform/sblaster.h"
#include "platform/speaker.h"
#include "platform/vga.h"

namespace pc {

// How a machine is built: from the environment, amended by the front end.
struct MachineConfig {
  static constexpr uint32_t kHeadlessBiosTicks = 1000000;  // about 15:15, fixed for repeatable runs

  uint32_t bios_ticks = 0;         // BIOS clock at power-on
  int sb_port = 0x220;             // Sound Blaster base port, or SoundBlaster::kNoCard
  std::string record_path;         // where to record the machine's input, empty for none

  // The settings shared by every front end, from VUMO_SB and VUMO_RECORD; false with a
  // message in *error when one does not parse.
  static bool FromEnvironment(MachineConfig* config, std::string* error);
  // The BIOS tick count of the host's local time of day.
  static uint32_t TicksOfDay();
};

// Takes the front end's input in place of the machine while it is set (Machine::set_input_tap):
// a net game sends it to both machines first, and each takes it at the same Halt.
class InputTap {
 public:
  virtual ~InputTap() = default;
  virtual void Tap(Machine& m, const RecordedInput& input) = 0;
  //   the front end gave input (its halt and time are the machine's now)
};

class Machine {
 public:
  static constexpr int kVectors = 256;           // interrupt vector table entries
  static constexpr Cycles kBusCycle = 1;         // one ISA I/O access, about 0.84 us
  static constexpr Cycles kMaxAhead = MsToCycles(3) / 4;  // machine time may run this far ahead of the host
  static constexpr Cycles kMaxLag = MsToCycles(50);    // a host stall longer than this is forgotten

  Machine(const MachineConfig& config, std::unique_ptr<Host> host);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  static Machine& Get() { return current_ ? *current_ : Missing(); }
  //   the machine in place (PowerOn or Replace must have put one there)
  static Machine* in_place() { return current_; }
  //   the same, or null when there is none
  static void Replace(std::unique_ptr<Machine> m);
  //   puts m in place of the machine, null for none; from the first one on, the program's
  //   exit finishes the recording and the front end's files (tests build their own machines)
  static void PowerOn(std::unique_ptr<Host> host);
  //   builds the machine on host, from the environment's settings as the host amends them,
  //   and puts it in place; a setting that does not parse, or a recording that cannot be
  //   written: one line on stderr, exit 2. From then on a write past a file-size limit
  //   fails (EFBIG) instead of ending the program (SIGXFSZ is ignored)
  static void CatchBreakSignals();
  //   SIGINT, SIGTERM and SIGHUP become a break, taken at the next Halt (as Ctrl+C in a window is);
  //   a second one ends the process at once, as it would have without the first
  static bool BreakSignalled();
  //   true while such a signal waits to be taken: a front end's sleep ends early for it

  // The CPU's side.
  uint8_t In(uint16_t port);
  //   one bus cycle, then the device's answer (0xFF where none answers)
  void Out(uint16_t port, uint8_t value);
  //   one bus cycle, then the device takes the byte
  void SafePoint();
  //   delivers due interrupts, shows due retraces, keeps pace with the host, takes a break
  void HaltCpu();
  //   Halt: delivers what is due, else moves to the next event (sleeping on the real clock)
  InterruptHandler vector(int v) const { return vectors_[v & 0xFF]; }
  //   the handler on vector v
  void set_vector(int v, InterruptHandler h) { if (h) vectors_[v & 0xFF] = h; }
  //   installs h on vector v
  bool game_keyboard() const;
  //   true while the keyboard's vector (9) holds the program's own handler (a match: the
  //   game reads its key table), false while the system's fills the BIOS keyboard buffer
  //   (the menus, the help, the questions); the front ends choose their keys by it
  void Chain(InterruptHandler h);
  //   calls h as if by an interrupt, from inside a handler
  void set_interrupts(bool on) { if_ = on; }
  //   sti / cli
  bool interrupts() const { return if_; }
  //   the interrupt flag
  bool in_handler() const { return depth_ > 0; }
  //   true while an interrupt handler runs
  void SetVideoMode(int mode);
  //   int 10h, AH = 0
  void set_break_handler(void (*h)()) { break_handler_ = h; }
  //   ctrlbrk

  // The front end's side.
  void HostKey(KeyCode key, bool down);
  //   a physical key went down or up (host repeats are ignored by the keyboard)
  void HostReleaseAll();
  //   the window lost the focus: every held key goes up
  void HostConsoleKey(uint8_t ascii, uint8_t scan);
  //   a key from the terminal, straight into the BIOS keyboard buffer
  void HostBreak();
  //   Ctrl+C or a closed window: the program is ended at the next safe point
  void set_input_tap(InputTap* tap) { tap_ = tap; }
  //   while set, the four calls above (and a break signal) hand their input to tap instead
  void TakeInput(const RecordedInput& input);
  //   takes input now and records it at this Halt: what the four calls do without a tap
  uint64_t halts() const { return halts_; }
  //   Halt calls so far: the position of the run at which input is taken
  void RenderAudio();
  //   renders the sound up to now into the mixer (the front end takes it)
  void FinishRecording();
  //   the run ends here: the recording gets its end line and is closed
  const std::string& record_error() const { return record_error_; }
  //   why the recording the settings asked for could not be started, or ""

  // Devices, for the front ends and tests.
  Clock clock;
  Pic pic;
  Pit pit;
  Kbc kbc;
  Vga vga;
  SoundBlaster sb;
  Speaker speaker;
  Bios bios;
  Console console;
  Mixer mixer;
  Host& host() { return *host_; }

  uint64_t lost_ticks() const { return lost_ticks_; }
  //   timer ticks that fell while the previous one was still waiting

 private:
  void Service();
  bool Due(Cycles now) const;
  bool AheadOfHost();
  Cycles WakeAt() const {
    return to_retrace_ && clock.now() > lead_ ? clock.now() - lead_ : clock.now();
  }
  void SeeFrame(uint64_t frame);
  Cycles NextRetraceEdge(Cycles now) const;
  void TakeTicks(Cycles now);
  void Deliver();
  void Dispatch(int irq);
  void TakeBreak();
  [[noreturn]] static Machine& Missing();

  static inline Machine* current_ = nullptr;  // the machine in place

  std::unique_ptr<Host> host_;
  std::array<InterruptHandler, kVectors> vectors_{};
  bool if_ = true;
  int depth_ = 0;
  uint64_t halts_ = 0;
  uint64_t dispatched_ = 0;
  uint64_t last_frame_ = 0;
  Cycles last_frame_at_ = 0;                      // when retrace last_frame_ began
  Cycles next_frame_at_ = Vga::FrameStart(1);     // when retrace last_frame_ + 1 begins
  uint64_t lost_ticks_ = 0;
  bool break_requested_ = false;
  bool in_break_ = false;
  void (*break_handler_)() = nullptr;
  bool audio_ = false;
  bool to_retrace_ = false;     // the host lets machine time run ahead to the next retrace
  Cycles lead_ = 0;             // and wakes this long before it is due (Host::retrace_lead)
  Cycles ahead_until_ = 0;      // that retrace's start, as last worked out from the host's clock
  uint64_t lag_drops_seen_ = 0;  // the clock's lag drops when it was worked out
  RecordingWriter record_;
  std::string record_error_;
  InputTap* tap_ = nullptr;
};

// The system's own handlers, on vectors 8 and 9 until the game replaces them.
void BiosTimerHandler();
void BiosKeyboardHandler();

}  // namespace pc
