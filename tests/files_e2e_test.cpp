// The game in a hostile folder: a FIFO where each file it reads should be, and a symbolic
// link at each name it writes; and a folder without its data files, or without its sound
// file and no one to answer the question. The real program, headless; a run that hangs is
// ended by the fixture's alarm, which fails the case.
// Depends on: tests/program_run.h, POSIX mkfifo and kill. Owns: no globals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/program_run.h"

namespace {

namespace fs = std::filesystem;
using vumo_test::Env;
using vumo_test::ReadFile;
using vumo_test::Result;
using vumo_test::WriteFile;

fs::path Scratch(const std::string& name) { return vumo_test::Scratch("files-", name); }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

constexpr const char* kExit = "100 tap UP\n200 tap ENTER\n";  // the main menu's EXIT

TEST(HostileFolder, AFifoWhereAFileIsReadIsRefusedWithoutWaitingAndNamed) {
  struct Row {
    const char* what;
    const char* file;     // the FIFO's name in the folder
    const char* setting;  // the setting that names it, or null for the game's own file
    int status;
    const char* out;      // a part of stdout, or ""
    const char* err;      // a part of stderr, or ""
  };
  const Row rows[] = {
      {"the settings", "vumo!.cfg", nullptr, 0,
       "vumo!.cfg: not a regular file: the settings cannot be read, so the game starts with its own", ""},
      {"a font", "std.fnt", nullptr, 1, "\nERROR: Loading font files!\nstd.fnt: not a regular file\n", ""},
      {"the sprites", "vumo.spr", nullptr, 1, "vumo.spr: not a regular file\n", ""},
      {"the palette", "vumo.pal", nullptr, 0, "\nERROR: Loading palette file vumo.pal: not a regular file\n", ""},
      {"the sounds", "vumo!.snd", nullptr, 0, "\nERROR: Loading sound files\nvumo!.snd: not a regular file\n", ""},
      {"the key script", "fifo.txt", "VUMO_SCRIPT", 2, "", "fifo.txt: not a regular file\n"},
      {"the replay", "fifo.rec", "VUMO_REPLAY", 2, "", "fifo.rec: not a regular file\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const fs::path dir = Scratch(std::string("fifo-") + r.file);
    fs::remove(dir / r.file);
    ASSERT_EQ(mkfifo((dir / r.file).c_str(), 0644), 0);
    Env env;
    if (r.setting) env.emplace_back(r.setting, (dir / r.file).string());
    // Y for the sound file's question, then EXIT.
    const bool sounds = std::string(r.file) == "vumo!.snd";
    const std::string script = sounds ? "50 type y\n" + vumo_test::ShiftScript(kExit, 200) : kExit;
    Result res = r.setting && std::string(r.setting) == "VUMO_SCRIPT" ? vumo_test::Run(VUMO_BINARY, dir, env)
                                                                      : vumo_test::RunScript(VUMO_BINARY, dir, script, env);
    EXPECT_EQ(res.status, r.status) << res.out << res.err;
    EXPECT_TRUE(Has(res.out, r.out)) << res.out;
    EXPECT_TRUE(Has(res.err, r.err)) << res.err;
    struct stat st {};
    ASSERT_EQ(lstat((dir / r.file).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is left as it was";
  }
}

TEST(HostileFolder, AFifoWhereTheSoundCaptureGoesIsReplacedWithoutWaiting) {
  const fs::path dir = Scratch("fifo-capture");
  fs::remove(dir / "sound.wav");
  ASSERT_EQ(mkfifo((dir / "sound.wav").c_str(), 0644), 0);
  Result res = vumo_test::RunScript(VUMO_BINARY, dir, "300 end\n", {{"VUMO_CAPTURE", dir.string()}});
  EXPECT_EQ(res.status, 0) << res.err;
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "sound.wav")));
  EXPECT_GT(fs::file_size(dir / "sound.wav"), 44u);
}

TEST(HostileFolder, ALinkWhereAFileIsWrittenIsReplacedAndItsTargetLeftAlone) {
  struct Row {
    const char* what;
    const char* file;  // the link's name in the folder
    bool capture;      // written by the capture (VUMO_CAPTURE), else by EXIT
  };
  const Row rows[] = {
      {"the settings", "vumo!.cfg", false},
      {"the settings' old new copy", "vumo!.cfg.tmp", false},
      {"the sound capture", "sound.wav", true},
      {"a screenshot", "shot.png", true},
  };
  for (bool dangling : {false, true}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.what) + (dangling ? ", dangling" : ""));
      const fs::path dir = Scratch(std::string("link-") + r.file);
      const fs::path outside = dir / "outside";
      fs::create_directory(outside);
      const fs::path target = outside / "theirs";
      if (!dangling) WriteFile(target, "the player's own file\n");
      const std::string cfg = ReadFile(dir / "vumo!.cfg");
      fs::remove(dir / r.file);
      fs::create_symlink(target, dir / r.file);
      Env env;
      if (r.capture) env.emplace_back("VUMO_CAPTURE", dir.string());
      Result res = vumo_test::RunScript(VUMO_BINARY, dir, std::string("20 shot shot.png\n") + kExit, env);
      EXPECT_EQ(res.status, 0) << res.err;
      if (dangling) EXPECT_FALSE(fs::exists(target)) << "nothing is made outside the folder";
      else EXPECT_EQ(ReadFile(target), "the player's own file\n");
      if (std::string(r.file) != "vumo!.cfg.tmp") {
        EXPECT_FALSE(fs::is_symlink(dir / r.file));
        EXPECT_GT(fs::file_size(dir / r.file), 0u);
      }
      EXPECT_EQ(ReadFile(dir / "vumo!.cfg").size(), cfg.size()) << "the settings were saved";
      EXPECT_FALSE(Has(res.out, "not saved")) << res.out;
    }
  }
}

}  // namespace

TEST(DataFolder, AFolderWithoutTheDataFilesPlaysFromTheFolderBesideTheProgramOrSaysWhereItLooked) {
  // Started in an empty folder: the build's data folder beside the program is taken.
  const fs::path empty = vumo_test::Scratch("files-", "empty");
  for (const auto& f : fs::directory_iterator(empty))
    if (f.path().filename().string()[0] != '.') fs::remove(f.path());
  WriteFile(empty / ".keys", "300 end\n");
  Result beside = vumo_test::Run(VUMO_BINARY, empty, {{"VUMO_SCRIPT", (empty / ".keys").string()}});
  EXPECT_EQ(beside.status, 0) << beside.err;
  // The build writes its data folder beside the program; the tests' own data files lie elsewhere.
  const std::string data = fs::canonical(fs::path(VUMO_BINARY).parent_path() / "data").string();
  EXPECT_TRUE(Has(beside.err, "vumo: the game's data files are not in this folder: playing in " + data + "\n"))
      << beside.err;
  EXPECT_FALSE(Has(beside.out, "ERROR")) << beside.out;

  // A copy of the program with nothing beside it: where it looked, how to start, the game's
  // own error and status 1.
  const fs::path alone = empty / "alone";
  fs::create_directories(alone / "bin");
  fs::copy_file(VUMO_BINARY, alone / "bin" / "vumo");
  const std::string program = (alone / "bin" / "vumo").string();
  Result lost = vumo_test::Run(program.c_str(), empty, {{"VUMO_SCRIPT", (empty / ".keys").string()}});
  EXPECT_EQ(lost.status, 1) << lost.err;
  EXPECT_TRUE(Has(lost.err, "are in neither this folder, " + fs::canonical(empty).string() + ", nor beside the program:\n  " +
                                (alone / "bin" / "data").string() + "\n"))
      << lost.err;
  EXPECT_TRUE(Has(lost.err, "Start the game with ./play.sh in its source folder")) << lost.err;
  EXPECT_EQ(lost.out.rfind("\nERROR: Loading font files!\nstd.fnt: No such file or directory\n", 0), 0u) << lost.out;

  // A folder with any of the game's files is the game's folder: a missing one there is the
  // game's own error.
  WriteFile(empty / "vumo.pal", "");
  Result own = vumo_test::Run(VUMO_BINARY, empty, {{"VUMO_SCRIPT", (empty / ".keys").string()}});
  EXPECT_EQ(own.status, 1);
  EXPECT_FALSE(Has(own.err, "data files")) << own.err;
}

TEST(DataFolder, WithNoOneToAnswerTheSoundFilesQuestionTheGameGoesOnWithoutSounds) {
  // No terminal (standard input is /dev/null) and no key script or replay: the question
  // would wait unseen. The line goes to stderr and the game goes on to its menus.
  const fs::path dir = Scratch("no-terminal");
  fs::remove(dir / "vumo!.snd");
  const pid_t pid = vumo_test::Start(VUMO_BINARY, dir, {});
  ASSERT_GT(pid, 0);
  const std::string said = "vumo: no terminal to ask whether to go on without the sounds: going on without them\n";
  for (int i = 0; i < 600 && !Has(ReadFile(dir / ".stderr"), said); ++i) usleep(10000);  // a hang guard of 6 s
  kill(pid, SIGTERM);  // the break path, as a closed window
  Result r = vumo_test::Collect(pid, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.err, said)) << r.err;
  EXPECT_EQ(r.out.rfind("\nERROR: Loading sound files\nvumo!.snd: No such file or directory\n", 0), 0u) << r.out;
  EXPECT_FALSE(Has(r.out, "Do you still want to continue?")) << r.out;
}
