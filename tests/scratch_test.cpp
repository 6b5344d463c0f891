// What the end-to-end tests start from: a data folder of their own that holds the data files
// as the tool makes them from assets/, with the shipped settings and nothing of a player's
// (no vumo-keys.txt), and scratch folders that never coincide, even under one name.
// Depends on: tools/mkdata (the files as made), tests/program_run.h (VUMO_DATA_DIR, Scratch),
// tests/scratch.h. Owns: no globals.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/program_run.h"
#include "tests/scratch.h"
#include "tools/mkdata/datafiles.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(TestData, IsTheToolsFilesWithTheShippedSettingsAndNothingElse) {
  const std::string here = __FILE__;
  mkdata::Diags diags;
  const std::vector<mkdata::DataFile> made = mkdata::MakeDataFiles(here.substr(0, here.rfind('/')) + "/../assets", diags);
  ASSERT_TRUE(diags.empty());
  std::set<std::string> want;
  for (const mkdata::DataFile& f : made) {
    want.insert(f.name);
    const std::vector<uint8_t> bytes = f.name == mkdata::kConfigName ? mkdata::DefaultConfig() : f.bytes;
    EXPECT_EQ(vumo_test::ReadFile(fs::path(VUMO_DATA_DIR) / f.name), Bytes(bytes)) << f.name;
  }
  std::set<std::string> got;
  for (const auto& e : fs::directory_iterator(VUMO_DATA_DIR)) got.insert(e.path().filename().string());
  EXPECT_EQ(got, want);

  // A scratch copy holds the same files (and the run's own files beside them later).
  const fs::path dir = vumo_test::Scratch("data-", "copy");
  for (const std::string& name : want)
    EXPECT_EQ(vumo_test::ReadFile(dir / name), vumo_test::ReadFile(fs::path(VUMO_DATA_DIR) / name)) << name;
}

TEST(TestData, ScratchFoldersOfOneNameAreNewAndApart) {
  const fs::path a = vumo_test::ScratchFolder("same"), b = vumo_test::ScratchFolder("same");
  EXPECT_NE(a, b);
  for (const fs::path& p : {a, b}) {
    EXPECT_TRUE(fs::is_directory(p)) << p;
    EXPECT_TRUE(fs::is_empty(p)) << p;
    EXPECT_EQ(p.parent_path(), fs::path(VUMO_TEST_TMP));
    EXPECT_EQ(p.filename().string().rfind("same-", 0), 0u) << p;
  }
}

}  // namespace
