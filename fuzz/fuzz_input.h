// Helpers of the fuzz targets: the loaders read files by name, so each input is written to
// one scratch file first; the loaders that reach the machine get a headless one; a broken
// promise stops the run, and the readers' refusals are checked for where and why.
// Depends on: platform/machine.h, the headless front end. Owns: no globals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/headless/headless_host.h"
#include "platform/machine.h"

// The entry libFuzzer calls with each input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// A promise of the code under test: libFuzzer reports the input that breaks it.
inline void Check(bool ok) {
  if (!ok) std::abort();
}

// A text reader's refusal says where and why: "<name>:<line>: <what>", the line 1 or more.
inline void CheckLineError(const std::string& error, const std::string& name) {
  const size_t at = name.size() + 1;  // the line number's first character
  Check(error.rfind(name + ":", 0) == 0);
  const size_t colon = error.find(": ", at);
  Check(colon != std::string::npos && colon > at && colon + 2 < error.size());
  Check(std::atoi(error.c_str() + at) >= 1);
}

// Writes the input to a file of this process's own and returns its name.
inline const char* WriteInput(const uint8_t* data, size_t size) {
  static std::string path = "/tmp/vumo-fuzz-" + std::to_string(getpid());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return path.c_str();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return path.c_str();
}

// Powers on a headless machine the first time it is called. Its front end is made from the
// settings, not as the program's: SIGINT stays libFuzzer's.
inline void UseHeadlessMachine() {
  static const bool on = [] {
    pc::HeadlessSettings settings;
    std::string error;
    std::unique_ptr<pc::Host> host;
    if (pc::HeadlessSettingsFromEnvironment(&settings, &error)) host = pc::CreateHeadlessHost(settings, &error);
    if (!host) {
      std::fprintf(stderr, "fuzz: %s\n", error.c_str());
      std::abort();
    }
    pc::Machine::PowerOn(std::move(host));
    return true;
  }();
  (void)on;
}
