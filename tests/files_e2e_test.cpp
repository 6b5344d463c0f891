// The game in a hostile folder: a FIFO where each file it reads should be, a symbolic link
// at each name it writes, a file-size limit under each file it writes; and a folder without
// its data files, or without its sound file and no one to answer the question. The real
// program, headless; a run that hangs is ended by the fixture's alarm, which fails the case.
// Depends on: tests/program_run.h, platform/recording.h (reading a recording back), POSIX
// mkfifo, kill, poll and setrlimit. Owns: no globals.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/recording.h"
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

// Runs the program headless in dir with a key script, as vumo_test::RunScript does, under a
// file-size limit of limit bytes (ulimit -f): its stdout and stderr go to pipes, which the
// limit does not touch.
Result RunUnderFileLimit(const fs::path& dir, const std::string& script, const Env& env, rlim_t limit) {
  WriteFile(dir / "keys.txt", script);
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    for (const char* v : {"VUMO_REPLAY", "VUMO_CAPTURE", "VUMO_RECORD", "VUMO_BIOS_TICKS", "VUMO_REALTIME", "VUMO_SB"})
      unsetenv(v);
    setenv("VUMO_HEADLESS", "1", 1);
    setenv("VUMO_SCRIPT", (dir / "keys.txt").c_str(), 1);
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    const rlimit cpu{vumo_test::kRunCpuLimitS, vumo_test::kRunCpuLimitS + 10};
    const rlimit size{limit, RLIM_INFINITY};
    if (chdir(dir.c_str()) != 0 || !freopen("/dev/null", "r", stdin) || setrlimit(RLIMIT_CPU, &cpu) != 0 ||
        setrlimit(RLIMIT_FSIZE, &size) != 0)
      _exit(127);
    signal(SIGXFSZ, SIG_DFL);  // as a shell leaves it: the limit's signal ends a program that does not see to it
    alarm(vumo_test::kRunTimeLimitS);
    execl(VUMO_BINARY, VUMO_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  Result r;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&r.out, &r.err};
  for (int open = 2; open > 0;) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int st = 0;
  if (waitpid(pid, &st, 0) == pid) r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
  return r;
}

uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return v;
}

TEST(HostileFolder, AFileSizeLimitEndsTheFileThatMeetsItWithALineAndTheGameGoesOn) {
  // Each row: the limit, what the run writes, the line that says the file stops, and then
  // EXIT's closing text, with the settings saved or, under the settings' own limit, kept.
  struct Row {
    const char* what;
    rlim_t limit;     // bytes
    bool record;      // VUMO_RECORD=rec.rec
    bool capture;     // VUMO_CAPTURE: sound.wav
    const char* err;  // a part of stderr
    bool saved;       // EXIT saved the settings, else says why not
  };
  const Row rows[] = {
      // The settings are 20 bytes; a new file of them cannot be written whole.
      {"the settings", 10, false, false, "", false},
      // The recording's first lines fit, its first key's does not.
      {"the recording", 60, true, false, "vumo: the recording rec.rec cannot be written (File too large): it stops here\n",
       true},
      // A twentieth of a second of sound fills 4 KB.
      {"the sound capture", 4096, false, true,
       "vumo: the sound capture ./sound.wav cannot be written (File too large): it stops after 2026 samples\n", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const fs::path dir = Scratch(std::string("limit-") + r.what);
    const std::string cfg = ReadFile(dir / "vumo!.cfg");
    Env env;
    if (r.record) env.emplace_back("VUMO_RECORD", "rec.rec");
    if (r.capture) env.emplace_back("VUMO_CAPTURE", ".");
    const Result res = RunUnderFileLimit(dir, kExit, env, r.limit);
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_TRUE(Has(res.err, r.err)) << res.err;
    const std::string closing = r.saved ? "See you on the playfield!\n"
                                        : "See you on the playfield!\nYour settings were not saved: vumo!.cfg: File too large.\n";
    ASSERT_GE(res.out.size(), closing.size()) << res.out;
    EXPECT_EQ(res.out.substr(res.out.size() - closing.size()), closing);
    EXPECT_EQ(ReadFile(dir / "vumo!.cfg"), cfg);
    for (const auto& f : fs::directory_iterator(dir))
      EXPECT_EQ(f.path().filename().string().rfind("vumo!.cfg.", 0), std::string::npos) << f.path();
    if (r.record) {
      // What reached the file is a recording cut short, which replays as far as it goes.
      pc::Recording rec;
      std::string error;
      ASSERT_TRUE(pc::ReadRecording((dir / "rec.rec").string(), &rec, &error)) << error;
      EXPECT_FALSE(rec.finished);
      EXPECT_EQ(fs::file_size(dir / "rec.rec"), r.limit);
    }
    if (r.capture) {
      // The header counts the samples the file holds whole.
      const std::string wav = ReadFile(dir / "sound.wav");
      ASSERT_EQ(wav.size(), r.limit);
      EXPECT_EQ(Le32(wav, 40), (wav.size() - 44) & ~size_t{1});
      EXPECT_EQ(Le32(wav, 4), Le32(wav, 40) + 36);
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
  for (int i = 0; i < 12000 && !Has(ReadFile(dir / ".stderr"), said); ++i) usleep(10000);  // a hang guard of 2 min
  kill(pid, SIGTERM);  // the break path, as a closed window
  Result r = vumo_test::Collect(pid, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.err, said)) << r.err;
  EXPECT_EQ(r.out.rfind("\nERROR: Loading sound files\nvumo!.snd: No such file or directory\n", 0), 0u) << r.out;
  EXPECT_FALSE(Has(r.out, "Do you still want to continue?")) << r.out;
}
