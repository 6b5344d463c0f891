// What a front end gives the machine: a window or none, a speaker or a file, a keyboard
// or a script. The machine calls these at its safe points, on the game's one thread.
// Depends on: clock.h. Owns: no globals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace pc {

class Machine;
struct MachineConfig;

class Host {
 public:
  virtual ~Host() = default;

  virtual void Configure(MachineConfig& config) { (void)config; }
  //   amends the machine's settings before it is built (BIOS clock, card, recording)
  virtual bool real_clock() const = 0;
  //   true: machine time is paced against the host's clock; false: virtual, as fast as possible
  virtual void VideoMode(Machine& m, int mode) = 0;
  //   the game set mode 13h (a window opens) or 3 (it closes)
  virtual void Present(Machine& m) = 0;
  //   a retrace began in mode 13h: show display memory through the DAC
  virtual bool wants_audio() const = 0;
  //   true when the machine should render its sound for TakeAudio
  virtual void Audio(Machine& m) = 0;
  //   rendered sound is waiting in m.mixer
  virtual void Poll(Machine& m) = 0;
  //   hand the machine whatever input arrived (keys, console bytes, a request to end)
  virtual Cycles NextInput(const Machine& m) const = 0;
  //   machine time of the next scripted input, or UINT64_MAX (live input: always UINT64_MAX)
  virtual void WaitUntil(Machine& m, Cycles t) = 0;
  //   real clock: sleep until machine time t is due on the host, taking input meanwhile
  virtual Cycles CatchUpLimit(Cycles usual) const { return usual; }
  //   the longest the machine may fall behind the host and still catch all of it up (beyond
  //   it a stall is forgotten): the machine's usual limit, or UINT64_MAX (none, and the
  //   host's clock is not read for it) while the front end catches up a sleep it took longer
  //   on purpose (the page's still, silent picture)
  virtual bool runs_ahead_to_retrace() const { return false; }
  //   real clock, asked at each video mode set: true lets machine time run ahead of the
  //   host up to the start of the next retrace (WaitUntil then sleeps until retrace_lead
  //   before it is due); false keeps it within Machine::kMaxAhead
  virtual Cycles retrace_lead() const { return MsToCycles(4); }
  //   running ahead to a retrace, asked with runs_ahead_to_retrace: how long before it is
  //   due the host wakes for it (the machine's sound reaches this far past the host's now
  //   at its thinnest, and its picture is shown this early)
  virtual void Exiting(Machine& m) = 0;
  //   the program is ending: finish files, close the window
  virtual bool brings_keys() const { return false; }
  //   true when the front end takes keys before the game's window opens (a key script, a
  //   recording, the page's own keys), so that a console question there can be answered;
  //   false: only a terminal on standard input can answer it
  virtual bool ShowStill(const uint8_t* picture, const uint8_t* dac) {
    (void)picture;
    (void)dac;
    return false;
  }
  //   a picture of the front end's own, not the machine's (kScreenBytes palette indices
  //   through dac's 256 entries of 6-bit r g b), shown in the window, which opens for it if
  //   need be (before the machine is built too); the window's events are read, and its keys
  //   dropped: true when the player closed the window. Without a window: nothing, false
  virtual int ExitOverride() const { return -1; }
  //   an exit status that replaces the program's own, or -1
  virtual bool TakeNote(std::string* line) { (void)line; return false; }
  //   the next line the front end has for the player (what its key file did not take), to
  //   be shown in the window, and false when none waits
};

}  // namespace pc
