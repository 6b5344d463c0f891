// The settings file "vumo!.cfg": its 20 bytes for the settings a player makes, the defaults of
// a missing file, a short file, values outside their ranges taken as they stand (and shown by
// the menus without harm), writes that fail leaving the old file as it was, links that are
// never written through, a file that is there but cannot be read left alone, and the card's
// speaker switch at EXIT.
// Depends on: tests/game_fixture.h, frontend/ (config, menus), platform/dos.h (FileError),
// POSIX setrlimit, signal, mkfifo, fork and chdir.
// Owns: no globals.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "frontend/config.h"
#include "frontend/menus.h"
#include "game/state.h"
#include "platform/dos.h"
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
    CfgUnreadable = False;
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

TEST_F(ConfigTest, AWriteThatFailsLeavesTheOldFileAsItWasAndNamesWhatFailed) {
  OrvoConfig.PlayerAI[0] = True;
  OrvoConfig.SB_Port = 0x240;
  struct Row {
    const char* name;
    const char* file;  // in the test's folder
    bool folder;       // a folder stands where the file goes
    const char* error; // the start of FileError()
  };
  const Row rows[] = {
      {"a folder in the file's place", "vumo!.cfg", true, "vumo!.cfg: Is a directory"},
      {"no folder", "gone/vumo!.cfg", false, "cannot make a new file in "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(dir() / "vumo!.cfg");
    if (r.folder) fs::create_directory(dir() / r.file);
    errno = 0;
    EXPECT_EQ(WriteConfigFile(Path(r.file).c_str()), False);
    EXPECT_NE(errno, 0);
    const std::string error = FileError();
    EXPECT_NE(error.find(r.error), std::string::npos) << error;
    EXPECT_EQ(fs::is_directory(dir() / r.file), r.folder);
    // No new copy is left behind.
    for (const auto& f : fs::directory_iterator(dir()))
      EXPECT_EQ(f.path().filename().string().rfind("vumo!.cfg.", 0), std::string::npos) << f.path();
  }
  fs::remove_all(dir() / "vumo!.cfg");
}

TEST_F(ConfigTest, LinksAndFoldersPlantedBesideTheFileAreNeverWrittenThrough) {
  // A link at the file itself, or at the name its new copy once had (".tmp"), pointing at a
  // file of the player's or at nothing: the settings become a file of their own, the link's
  // target is untouched and nothing is made outside.
  const std::string theirs = "the player's own file\n";
  struct Row {
    const char* name;
    const char* link;  // the name the link has
    bool dangling;
  };
  const Row rows[] = {
      {"a link at the file", "vumo!.cfg", false},
      {"a dangling link at the file", "vumo!.cfg", true},
      {"a link at .tmp", "vumo!.cfg.tmp", false},
      {"a dangling link at .tmp", "vumo!.cfg.tmp", true},
  };
  OrvoConfig.PlayerAI[1] = True;
  OrvoConfig.SB_Port = 0x240;
  std::string want(sizeof(OrvoConfigStruct), '\0');
  std::memcpy(&want[0], &OrvoConfig, want.size());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    for (const char* f : {"vumo!.cfg", "vumo!.cfg.tmp", "target"}) fs::remove(dir() / f);
    if (!r.dangling) WriteFile("target", theirs);
    fs::create_symlink(dir() / "target", dir() / r.link);
    ASSERT_EQ(WriteConfigFile(Path("vumo!.cfg").c_str()), True) << FileError();
    EXPECT_FALSE(fs::is_symlink(dir() / "vumo!.cfg"));
    EXPECT_EQ(Hex(ReadAll(Path("vumo!.cfg"))), Hex(want));
    if (r.dangling) EXPECT_FALSE(fs::exists(dir() / "target"));
    else EXPECT_EQ(ReadAll(Path("target")), theirs);
  }
}

TEST_F(ConfigTest, AFileThatIsThereButCannotBeReadGivesTheDefaultsAndIsNeverWrittenOver) {
  struct Row {
    const char* name;
    void (*make)(const fs::path& file);
    const char* reason;  // in the start-up line
  };
  const Row rows[] = {
      {"a folder", [](const fs::path& f) { fs::create_directory(f); }, "Is a directory"},
      // A FIFO would hold the game up until someone wrote into it: refused without waiting.
      {"a FIFO", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); }, "not a regular file"},
      // No file descriptor left: the file is there, and unread.
      {"too many open files", [](const fs::path& f) { std::ofstream(f) << "20 bytes of settings"; },
       "Too many open files"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const fs::path file = dir() / "vumo!.cfg";
    fs::remove_all(file);
    r.make(file);
    ::testing::internal::CaptureStdout();
    OrvoConfig.PlayerAI[0] = True;
    SB_Port = 0x300;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (std::string(r.name) == "too many open files") {
      rlimit none = saved;
      none.rlim_cur = 0;
      ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    }
    alarm(20);  // a hang guard: a read that waits ends the test
    ReadConfigFile(file.c_str());
    alarm(0);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(CfgUnreadable, True);
    EXPECT_EQ(OrvoConfig.PlayerAI[0], False);
    EXPECT_EQ(SB_Port, kDefaultSbPort);
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(said.rfind(file.string() + ": ", 0), 0u) << said;
    EXPECT_NE(said.find(r.reason), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
  // Mode 000, as a player who is not root meets it (root reads it all the same): in a child
  // that gives up root first.
  const fs::path locked = dir() / "locked.cfg";
  std::ofstream(locked) << "20 bytes of settings";
  fs::permissions(locked, fs::perms::none);
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    ReadConfigFile(locked.c_str());
    _exit(CfgUnreadable == True && std::strstr(FileError(), "Permission denied") != nullptr ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // A file that can be read clears the mark again.
  ReadConfigFile(WriteFile("fine.cfg", Bytes({1})).c_str());
  EXPECT_EQ(CfgUnreadable, False);
  ReadConfigFile(MissingFile().c_str());
  EXPECT_EQ(CfgUnreadable, False);
}

TEST_F(ConfigTest, AFileSizeLimitLeavesTheOldFileAndNoHalfWrittenOneAndSaysFileTooLarge) {
  const std::string old = Bytes({0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0x20, 0x02, 0, 0, 2, 0, 0, 0});
  const std::string file = WriteFile("vumo!.cfg", old);
  OrvoConfig.PlayerAI[0] = True;
  // The disk takes 10 bytes and no more: as a full one does, the write fails part way. In a
  // child of its own, with SIGXFSZ as the system leaves it, which would end it unwritten.
  std::signal(SIGXFSZ, SIG_DFL);
  const pid_t child = fork();
  if (child == 0) {
    rlimit tight{};
    getrlimit(RLIMIT_FSIZE, &tight);
    tight.rlim_cur = 10;
    setrlimit(RLIMIT_FSIZE, &tight);
    errno = 0;
    const boolean written = WriteConfigFile(file.c_str());
    const bool said = std::strstr(FileError(), "File too large") != nullptr;
    _exit(written == False && errno == EFBIG && said ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Hex(ReadAll(file)), Hex(old));
  for (const auto& f : fs::directory_iterator(dir()))
    EXPECT_EQ(f.path().filename().string().rfind("vumo!.cfg.", 0), std::string::npos) << f.path();

  // EXIT under the same limit: its closing text, ending in the reason, and status 0. Its
  // console goes to a pipe, which the limit does not touch.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const fs::path here = fs::current_path();
  const pid_t exiting = fork();
  if (exiting == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    if (chdir(dir().c_str()) != 0) _exit(3);
    rlimit tight{};
    getrlimit(RLIMIT_FSIZE, &tight);
    tight.rlim_cur = 10;
    setrlimit(RLIMIT_FSIZE, &tight);
    ExitOrvo();
  }
  close(pipe_fds[1]);
  std::string said;
  char buf[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
  close(pipe_fds[0]);
  ASSERT_EQ(waitpid(exiting, &status, 0), exiting);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string line = "Your settings were not saved: vumo!.cfg: File too large.\n";
  ASSERT_GE(said.size(), line.size()) << said;
  EXPECT_EQ(said.substr(said.size() - line.size()), line);
  EXPECT_EQ(Hex(ReadAll(file)), Hex(old));
  EXPECT_EQ(fs::current_path(), here);
}

// EXIT turns the card's speaker off when the card is the output and answered, and leaves
// it alone otherwise. The way out ends the process: each case runs in a child of its own,
// which says at its exit where the switch stands.
TEST_F(ConfigTest, ExitTurnsTheCardsSpeakerOffOnlyWhenTheCardPlays) {
  struct Row {
    const char* what;
    char soundType;
    boolean soundError;
    const char* left;
  };
  const Row rows[] = {
      {"the card, answering", kSoundBlaster, False, "speaker off"},
      {"the card, silent", kSoundBlaster, True, "speaker on"},
      {"the PC speaker", kSoundSpeaker, False, "speaker on"},
      {"no sound", kSoundNone, False, "speaker on"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EXIT(
        {
          if (chdir(dir().c_str()) != 0) std::_Exit(9);
          TurnOnSpeaker();
          OrvoConfig.SoundType = r.soundType;
          OrvoConfig.SoundError = r.soundError;
          std::atexit([] { std::fprintf(stderr, M().sb.speaker_switch() ? "speaker on" : "speaker off"); });
          ExitOrvo();
        },
        ::testing::ExitedWithCode(0), r.left);
  }
}

}  // namespace
}  // namespace vumo_test
