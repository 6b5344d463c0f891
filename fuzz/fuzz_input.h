// Helpers of the fuzz targets: the loaders read files by name, so each input is handed to
// them as an in-memory file; what must be a file on the disk goes to a scratch folder of the
// process's own, removed at its end; the loaders that reach the machine get a headless
// machine; a broken promise stops the run, and the readers' refusals are checked for where
// and why.
// Depends on: platform/machine.h, the headless front end, Linux memfd_create. Owns: no globals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/mman.h>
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

// A scratch folder of this process's own, made by mkdtemp under $TMPDIR (else /tmp) and
// removed with what it holds when the process ends.
inline const std::string& ScratchFolder() {
  static const std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/vumo-fuzz-XXXXXX";
    if (!mkdtemp(name.data())) {
      std::perror("fuzz: mkdtemp");
      std::abort();
    }
    return name;
  }();
  static const bool cleaned = [] {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    });
    return true;
  }();
  (void)cleaned;
  return dir;
}

// The input as a file, for the loaders that read one by name: an in-memory file (memfd)
// reached through /proc/self/fd, so nothing lands on the disk; a file in ScratchFolder()
// where the system has no memfd.
inline const char* WriteInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("vumo-fuzz-input", MFD_CLOEXEC);
  static const std::string path =
      fd >= 0 ? "/proc/self/fd/" + std::to_string(fd) : ScratchFolder() + "/input";
  if (fd >= 0) {
    if (ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) std::abort();
    return path.c_str();
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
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
