// Fuzz target: the key script parser. A script it takes must hold its promises (events in
// time order, the end last and alone, plain and unique screenshot names); one it refuses
// must say where and why.
// Depends on: fuzz/fuzz_input.h (Check, CheckLineError), platform/headless/script.h.
// Owns: no globals.
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/headless/script.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  pc::Script script;
  std::string error;
  if (!pc::ParseScript(in, "keys.txt", &script, &error)) {
    CheckLineError(error, "keys.txt");
    return 0;
  }
  Check(error.empty());
  std::set<std::string> shots;
  int ends = 0;
  for (size_t i = 0; i < script.events.size(); ++i) {
    const pc::ScriptEvent& e = script.events[i];
    if (i > 0) Check(script.events[i - 1].ms <= e.ms);  // in time order
    Check(e.line >= 1);
    switch (e.kind) {
      case pc::ScriptEvent::Kind::kPress:
      case pc::ScriptEvent::Kind::kRelease: Check(e.key != 0); break;
      case pc::ScriptEvent::Kind::kShot: Check(pc::IsPlainPngName(e.shot) && shots.insert(e.shot).second); break;
      case pc::ScriptEvent::Kind::kEnd: ++ends; break;
    }
  }
  Check(ends == (script.has_end ? 1 : 0));
  // Nothing is written after the end; a tap's release may still fall after it.
  Check(script.last_ms == (script.events.empty() ? 0 : script.events.back().ms));
  return 0;
}
