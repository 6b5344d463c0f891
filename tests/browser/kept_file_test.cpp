// The settings file kept in the page's persistent storage: put back at the next visit, and
// copied there whenever the game has changed it, whether in place or through a new file
// renamed over the old one (plain files on both sides, as the page mounts its storage).
// Depends on: platform/browser/kept_file.h, the tests' scratch folder (VUMO_TEST_TMP).
// Owns: no globals.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>

#include "platform/browser/kept_file.h"
#include "tests/program_run.h"

namespace fs = std::filesystem;

namespace {

using vumo_test::ReadFile;
using vumo_test::WriteFile;

constexpr char kPacked[] = "\0\0\1\0\0\0\0\0\0\0\0\0\x20\x02\0\0\2\0\0\0";  // the shipped record
constexpr char kSaved[] = "\1\0\1\0\2\0\0\0\0\0\0\0\x40\x02\0\0\1\0\0\0";   // a player's

struct Folders {
  fs::path game, store;
  explicit Folders(const std::string& name) {
    fs::path root = vumo_test::ScratchFolder("kept-" + name);
    game = root / "data";
    store = root / "store";
    fs::create_directories(game);
    fs::create_directories(store);
    WriteFile(game / "vumo!.cfg", std::string(kPacked, 20));
  }
  pc::KeptFile Kept() const { return pc::KeptFile((game / "vumo!.cfg").string(), (store / "vumo!.cfg").string()); }
};

TEST(KeptFile, TheFirstVisitKeepsNothingUntilTheGameWrites) {
  Folders f("first");
  pc::KeptFile kept = f.Kept();
  EXPECT_FALSE(kept.Restore());
  EXPECT_EQ(ReadFile(f.game / "vumo!.cfg"), std::string(kPacked, 20));
  EXPECT_FALSE(kept.Keep());
  EXPECT_FALSE(fs::exists(f.store / "vumo!.cfg"));
  // The game saves as it does: a new file renamed over the old one.
  WriteFile(f.game / "vumo!.tmp", std::string(kSaved, 20));
  ASSERT_EQ(std::rename((f.game / "vumo!.tmp").c_str(), (f.game / "vumo!.cfg").c_str()), 0);
  EXPECT_TRUE(kept.Keep());
  EXPECT_EQ(ReadFile(f.store / "vumo!.cfg"), std::string(kSaved, 20));
  EXPECT_FALSE(kept.Keep()) << "unchanged since: nothing to save";
  EXPECT_EQ(std::distance(fs::directory_iterator(f.store), fs::directory_iterator()), 1) << "no new file left behind";
}

TEST(KeptFile, SettingsWrittenByTheHostAreTheGamesFileAndKeptOnlyWhenTheyChange) {
  Folders f("write");
  pc::KeptFile kept = f.Kept();
  kept.Restore();
  EXPECT_FALSE(kept.Write(std::string(kPacked, 20))) << "the same bytes: nothing to save";
  EXPECT_TRUE(kept.Write(std::string(kSaved, 20)));
  EXPECT_EQ(ReadFile(f.game / "vumo!.cfg"), std::string(kSaved, 20));
  EXPECT_EQ(ReadFile(f.store / "vumo!.cfg"), std::string(kSaved, 20));
  EXPECT_FALSE(kept.Write(std::string(kSaved, 20)));
  EXPECT_FALSE(kept.Keep());
}

// A link or a FIFO where a file is looked for is neither followed nor waited on, and a link
// where the new file goes is replaced, never written through.
TEST(KeptFile, OnlyPlainFilesAreReadAndNothingIsWrittenThroughALink) {
  Folders f("links");
  const fs::path outside = f.game.parent_path() / "outside";
  WriteFile(outside, std::string(kSaved, 20));
  fs::create_symlink(outside, f.store / "vumo!.cfg");
  std::string bytes;
  EXPECT_FALSE(pc::ReadWholeFile((f.store / "vumo!.cfg").string(), &bytes));
  EXPECT_FALSE(f.Kept().Restore()) << "the link is not read";
  EXPECT_EQ(ReadFile(f.game / "vumo!.cfg"), std::string(kPacked, 20));
  ASSERT_EQ(mkfifo((f.game / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(pc::ReadWholeFile((f.game / "fifo").string(), &bytes));
  ASSERT_TRUE(pc::WriteFileAtomically((f.store / "vumo!.cfg").string(), std::string(kPacked, 20)));
  EXPECT_FALSE(fs::is_symlink(f.store / "vumo!.cfg"));
  EXPECT_EQ(ReadFile(outside), std::string(kSaved, 20)) << "the link's target untouched";
}

TEST(KeptFile, TheNextVisitPutsTheStoredFileBackOverThePackedOne) {
  Folders f("next");
  WriteFile(f.store / "vumo!.cfg", std::string(kSaved, 20));
  pc::KeptFile kept = f.Kept();
  EXPECT_TRUE(kept.Restore());
  EXPECT_EQ(ReadFile(f.game / "vumo!.cfg"), std::string(kSaved, 20));
  EXPECT_FALSE(kept.Keep()) << "what was put back is kept already";
  // Written in place this time, and then taken away: the stored copy stays.
  WriteFile(f.game / "vumo!.cfg", std::string(kPacked, 20));
  EXPECT_TRUE(kept.Keep());
  EXPECT_EQ(ReadFile(f.store / "vumo!.cfg"), std::string(kPacked, 20));
  fs::remove(f.game / "vumo!.cfg");
  EXPECT_FALSE(kept.Keep());
  EXPECT_EQ(ReadFile(f.store / "vumo!.cfg"), std::string(kPacked, 20));
}

TEST(KeptFile, AFileTooLargeIsNeitherKeptNorPutBack) {
  Folders f("large");
  pc::KeptFile kept = f.Kept();
  kept.Restore();
  const std::string large(pc::KeptFile::kMaxBytes + 1, 'x');
  WriteFile(f.game / "vumo!.cfg", large);
  EXPECT_FALSE(kept.Keep());
  EXPECT_FALSE(fs::exists(f.store / "vumo!.cfg"));
  WriteFile(f.store / "vumo!.cfg", large);
  WriteFile(f.game / "vumo!.cfg", std::string(kPacked, 20));
  EXPECT_FALSE(f.Kept().Restore());
  EXPECT_EQ(ReadFile(f.game / "vumo!.cfg"), std::string(kPacked, 20));
}

}  // namespace
