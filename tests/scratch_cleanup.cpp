// Removes the scratch folders a test made (tests/scratch.h) once it passed; a failed test's
// stay, and the test's output names them. VUMO_TEST_KEEP=1 keeps every one, to look at the
// screenshots of a run that passed.
// Depends on: GoogleTest's event listeners, tests/scratch.h. Owns: the listener, registered
// as the test binary starts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/scratch.h"

namespace {

class ScratchCleanup : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { vumo_test::g_scratchFolders.clear(); }
  void OnTestEnd(const ::testing::TestInfo& info) override {
    const char* keep = std::getenv("VUMO_TEST_KEEP");
    const bool kept = (keep && *keep && std::string(keep) != "0") || (info.result() && info.result()->Failed());
    for (const std::filesystem::path& dir : vumo_test::g_scratchFolders) {
      if (kept) {
        std::printf("scratch folder kept: %s\n", dir.c_str());
      } else {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
      }
    }
    vumo_test::g_scratchFolders.clear();
  }
};

[[maybe_unused]] const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ScratchCleanup);
  return true;
}();

}  // namespace
