// Fuzz target: the recording reader. A recording it takes must be in order and within its
// ranges, and must come back the same through the writer; one it refuses must say where
// and why.
// Depends on: fuzz/fuzz_input.h (Check, CheckLineError, ScratchFolder), platform/recording.h,
// platform/bios.h, platform/sblaster.h. Owns: no globals.
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/bios.h"
#include "platform/recording.h"
#include "platform/sblaster.h"

namespace {

bool Same(const pc::RecordedInput& a, const pc::RecordedInput& b) {
  return a.halt == b.halt && a.when == b.when && a.kind == b.kind && a.key == b.key && a.ascii == b.ascii &&
         a.scan == b.scan;
}

}  // namespace

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  pc::Recording r;
  std::string error;
  if (!pc::ParseRecording(in, "run.rec", &r, &error)) {
    CheckLineError(error, "run.rec");
    return 0;
  }
  Check(error.empty());
  Check(r.bios_ticks < pc::Bios::kTicksPerDay);
  Check(r.sb_port == pc::SoundBlaster::kNoCard || (r.sb_port >= 0x100 && r.sb_port <= 0xFFF0));
  for (size_t i = 0; i < r.inputs.size(); ++i) {
    const pc::RecordedInput& e = r.inputs[i];
    if (i > 0) Check(r.inputs[i - 1].halt <= e.halt && r.inputs[i - 1].when <= e.when);  // in order
    Check(e.halt <= r.last_halt && e.when <= r.last_when);
  }
  // What the writer makes of it reads back the same.
  static const std::string path = ScratchFolder() + "/run.rec";
  {
    pc::RecordingWriter w;
    Check(w.Open(path, r.bios_ticks, r.sb_port, &error));
    // The inputs and the marks in the order read (by time, then Halt), for the gaps between
    // lines to be what they were.
    size_t k = 0;
    for (const pc::RecordedInput& e : r.inputs) {
      for (; k < r.marks.size() && (r.marks[k].when < e.when || (r.marks[k].when == e.when && r.marks[k].halt < e.halt));
           ++k)
        w.Mark(r.marks[k].halt, r.marks[k].when);
      w.Write(e.halt, e.when, e);
    }
    for (; k < r.marks.size(); ++k) w.Mark(r.marks[k].halt, r.marks[k].when);
    if (r.finished) w.Finish(r.last_halt, r.last_when);
  }
  pc::Recording back;
  Check(pc::ReadRecording(path, &back, &error));
  Check(back.bios_ticks == r.bios_ticks && back.sb_port == r.sb_port && back.finished == r.finished);
  Check(back.inputs.size() == r.inputs.size());
  for (size_t i = 0; i < r.inputs.size(); ++i) Check(Same(back.inputs[i], r.inputs[i]));
  Check(back.marks.size() == r.marks.size());
  for (size_t i = 0; i < r.marks.size(); ++i)
    Check(back.marks[i].halt == r.marks[i].halt && back.marks[i].when == r.marks[i].when);
  if (r.finished) Check(back.last_halt == r.last_halt && back.last_when == r.last_when);
  unlink(path.c_str());
  return 0;
}
