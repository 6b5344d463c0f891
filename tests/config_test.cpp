// The settings file "vumo!.cfg": its 20 bytes for the settings a player makes, the defaults of
// a missing file, a short file, values outside their ranges taken as they stand (and shown by
// the menus without harm), and writes that fail leaving the old file as it was.
// Depends on: tests/game_fixture.h, frontend/ (config, menus), POSIX setrlimit and signal.
// Owns: no globals.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "frontend/config.h"
#include "frontend/menus.h"
#include "game/state.h"
#include "sound/sound.h"
#include "tests/game_fixture.h"

namespace vumo_test {
namespace {

namespace fs = std::filesystem;

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
    out += ' ';
  }
  return out;
}

class ConfigTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    ClearField();
    OrvoConfig = OrvoConfigStruct{};
  }
  std::string Path(const std::string& name) const { return (dir() / name).string(); }
  fs::path dir() const { return fs::path(MissingFile()).parent_path(); }
};

// The settings a run ends with, and the file it leaves.
struct Settings {
  const char* name;
  boolean ai[2];
  int level[2];
  int port;
  char soundType;
  boolean soundError;
  std::string bytes;
};
std::ostream& operator<<(std::ostream& os, const Settings& s) { return os << s.name; }

class ConfigBytes : public ConfigTest, public ::testing::WithParamInterface<Settings> {};

TEST_P(ConfigBytes, AreTheRecordAsItLiesInMemory) {
  const Settings& s = GetParam();
  // A new player: no file. Then the menus' choices.
  ReadConfigFile(MissingFile().c_str());
  for (int i = 0; i < kPlayers; ++i) {
    Player[i].ai = s.ai[i];
    Player[i].aiLevel = s.level[i];
  }
  SB_Port = s.port;
  OrvoConfig.SoundType = s.soundType;
  OrvoConfig.SoundError = s.soundError;
  StoreSettings();
  const std::string file = Path("vumo!.cfg");
  ASSERT_EQ(WriteConfigFile(file.c_str()), True);
  EXPECT_EQ(Hex(ReadAll(file)), Hex(s.bytes));
  EXPECT_FALSE(fs::exists(file + ".tmp"));
  // Read back by the next run: the same settings.
  ClearField();
  OrvoConfig = OrvoConfigStruct{};
  SB_Port = 0;
  ReadConfigFile(file.c_str());
  for (int i = 0; i < kPlayers; ++i) {
    EXPECT_EQ(Player[i].ai, s.ai[i]);
    EXPECT_EQ(Player[i].aiLevel, s.level[i]);
  }
  EXPECT_EQ(SB_Port, s.port);
  EXPECT_EQ(OrvoConfig.SoundType, s.soundType);
  EXPECT_EQ(OrvoConfig.SoundError, s.soundError);
}

INSTANTIATE_TEST_SUITE_P(
    Config, ConfigBytes,
    ::testing::Values(
        Settings{"FirstRunUnchanged", {False, False}, {0, 0}, 0x220, 0, False,
                 Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x02, 0, 0, 0, 0, 0, 0})},
        Settings{"HardAgainstEasyOnABlasterAt240H", {True, True}, {2, 0}, 0x240, 2, False,
                 Bytes({1, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x02, 0, 0, 2, 0, 0, 0})},
        Settings{"ComputerOnTheRightPcSpeaker", {False, True}, {0, 1}, 0x260, 1, False,
                 Bytes({0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x60, 0x02, 0, 0, 1, 0, 0, 0})},
        Settings{"SilentBlasterAt270H", {False, False}, {0, 0}, 0x270, 0, True,
                 Bytes({0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x70, 0x02, 0, 0, 0, 0, 0, 0})}),
    [](const ::testing::TestParamInfo<Settings>& i) { return std::string(i.param.name); });

TEST_F(ConfigTest, MissingFileGivesTheDefaultsAndLeavesThePlayersAlone) {
  OrvoConfig.PlayerAI[0] = OrvoConfig.PlayerAI[1] = True;
  OrvoConfig.PlayerAILevel[1] = 2;
  OrvoConfig.SoundType = 2;
  SB_Port = 0x240;
  Player[0].ai = True;  // nothing is read, so nothing is copied into the players
  ReadConfigFile(MissingFile().c_str());
  EXPECT_EQ(OrvoConfig.PlayerAI[0], False);
  EXPECT_EQ(OrvoConfig.PlayerAI[1], False);
  EXPECT_EQ(OrvoConfig.PlayerAILevel[1], 0);
  EXPECT_EQ(OrvoConfig.SoundType, kSoundNone);
  EXPECT_EQ(SB_Port, 0x220);
  EXPECT_EQ(Player[0].ai, True);
  EXPECT_EQ(CfgFile, nullptr);
}

TEST_F(ConfigTest, ShortFileFillsTheRecordsStartAndTheRestKeepsZero) {
  struct Row {
    const char* name;
    std::string bytes;
    boolean ai0;
    int level0, port;
    char soundType;
  };
  const Row rows[] = {
      {"one byte", Bytes({1}), True, 0, 0, 0},
      {"empty", "", False, 0, 0, 0},
      {"up to the port's low half", Bytes({0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x02}), False, 2, 0x240, 0},
      {"all but the gap", Bytes({1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x02, 0, 0, 2}), True, 1, 0x220, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ClearField();
    OrvoConfig = OrvoConfigStruct{};
    SB_Port = 0x220;
    ReadConfigFile(WriteFile("short.cfg", r.bytes).c_str());
    EXPECT_EQ(Player[0].ai, r.ai0);
    EXPECT_EQ(Player[0].aiLevel, r.level0);
    EXPECT_EQ(Player[1].ai, False);
    EXPECT_EQ(SB_Port, r.port);  // a record without its port field gives port 0
    EXPECT_EQ(OrvoConfig.SoundType, r.soundType);
  }
}

TEST_F(ConfigTest, ValuesOutsideTheirRangesAreTakenAndWrittenBackAsTheyStand) {
  // ai 7 and 0xFF, levels 99 and -5, SoundOn 9, SoundType 9, the port near the top of an int,
  // and a gap of bytes of its own: all pass through unchanged.
  const std::string odd = Bytes({7, 0xFF, 9, 0, 99, 0, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF, 0xF8, 0xFF, 0xFF, 0x7F, 9,
                                 0xAA, 0xBB, 0xCC});
  const std::string file = WriteFile("odd.cfg", odd);
  ReadConfigFile(file.c_str());
  EXPECT_EQ(static_cast<int>(Player[0].ai), 7);
  EXPECT_EQ(Player[1].aiLevel, -5);
  EXPECT_EQ(SB_Port, 0x7FFFFFF8);

  // The menus show a player that is neither human nor computer as "?", and step on without
  // overflowing anything.
  EXPECT_STREQ(PlayerSetting(0), "?");
  EXPECT_STREQ(PlayerSetting(1), "?");
  DrawNewGameOptions(1, 60, 55);
  EXPECT_STREQ(str, "LEFT: ?");
  EXPECT_STREQ(str2, "RIGHT: ?");
  DrawOptionOptions(1, 60, 55);
  EXPECT_STREQ(str, "");

  StoreSettings();
  const std::string out = (dir() / "vumo!.cfg").string();
  ASSERT_EQ(WriteConfigFile(out.c_str()), True);
  EXPECT_EQ(Hex(ReadAll(out)), Hex(odd));
}

TEST_F(ConfigTest, AWriteThatFailsLeavesTheOldFileAsItWas) {
  const std::string old = Bytes({0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0x20, 0x02, 0, 0, 2, 0, 0, 0});
  OrvoConfig.PlayerAI[0] = True;
  OrvoConfig.SB_Port = 0x240;
  struct Row {
    const char* name;
    void (*spoil)(const fs::path& dir);
    const char* file;  // in the test's folder
  };
  const Row rows[] = {
      // The new file cannot be made beside the old one (a folder stands in its way).
      {"no room for the new file", [](const fs::path& d) { fs::create_directory(d / "vumo!.cfg.tmp"); }, "vumo!.cfg"},
      // A folder that is not there.
      {"no folder", [](const fs::path&) {}, "gone/vumo!.cfg"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(dir() / "vumo!.cfg.tmp");
    const std::string file = WriteFile("vumo!.cfg", old);
    r.spoil(dir());
    errno = 0;
    EXPECT_EQ(WriteConfigFile(Path(r.file).c_str()), False);
    EXPECT_NE(errno, 0);
    EXPECT_EQ(Hex(ReadAll(file)), Hex(old));
  }
}

TEST_F(ConfigTest, AFullDiskLeavesTheOldFileAndNoHalfWrittenOne) {
  const std::string old = Bytes({0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0x20, 0x02, 0, 0, 2, 0, 0, 0});
  const std::string file = WriteFile("vumo!.cfg", old);
  OrvoConfig.PlayerAI[0] = True;
  // The disk takes 10 bytes and no more: as a full one does, the write fails part way.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = 10;
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  errno = 0;
  const boolean written = WriteConfigFile(file.c_str());
  const int why = errno;
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(written, False);
  EXPECT_EQ(why, EFBIG);
  EXPECT_EQ(Hex(ReadAll(file)), Hex(old));
  EXPECT_FALSE(fs::exists(file + ".tmp"));
}

}  // namespace
}  // namespace vumo_test
