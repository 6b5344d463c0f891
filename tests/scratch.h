// The tests' scratch folders: each a new folder of its own under VUMO_TEST_TMP, made by
// mkdtemp, so that two test processes at once (two ctest runs, a test run twice) never share
// one. The folders a test made are listed for tests/scratch_cleanup.cpp, which removes them
// when the test passed and keeps them, named, when it failed.
// Depends on: POSIX mkdtemp, the scratch folder's parent (VUMO_TEST_TMP).
// Owns: g_scratchFolders.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifndef VUMO_TEST_TMP
#define VUMO_TEST_TMP "/tmp"
#endif

namespace vumo_test {

// The folders made since the running test started, in the order made.
inline std::vector<std::filesystem::path> g_scratchFolders;

// A new, empty folder VUMO_TEST_TMP/<name>-XXXXXX; the run ends here if none can be made.
inline std::filesystem::path ScratchFolder(std::string name) {
  for (char& c : name)
    if (c == '/') c = '-';
  std::error_code ec;
  std::filesystem::create_directories(VUMO_TEST_TMP, ec);
  std::string templ = std::string(VUMO_TEST_TMP) + "/" + name + "-XXXXXX";
  if (!mkdtemp(templ.data())) {
    std::perror(templ.c_str());
    std::abort();
  }
  g_scratchFolders.emplace_back(templ);
  return templ;
}

}  // namespace vumo_test
