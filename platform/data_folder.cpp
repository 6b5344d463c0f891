// Finding the game's data files when the current folder has none.
// Depends on: data_folder.h, POSIX lstat/chdir/readlink. Owns: no globals.
#include "platform/data_folder.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pc {

// Settles which folder the game runs in. FindDataFolder stays in the current folder if even one
// data file exists there. Otherwise it tries the caller's candidates in order, relative to
// ProgramFolder, and changes the whole process into the first that holds all the files, so
// relative names opened later resolve there.
const char* const kDataFiles[5] = {"std.fnt", "tiny.fnt", "vumo.spr", "vumo.pal", "vumo!.snd"};

namespace {

// lstat does not follow links, so a dangling link counts as present.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

bool HoldsThemAll(const std::string& dir) {
  for (const char* f : kDataFiles)
    if (!Exists(dir + "/" + f)) return false;
  return true;
}

}  // namespace

std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  // readlink writes no terminating NUL, so the length must come from n.
  std::string p(path, static_cast<size_t>(n));
  const size_t slash = p.rfind('/');
  // "/usr/bin/vumo" gives "/usr/bin"; "/vumo" keeps its slash and gives "/".
  return slash == std::string::npos ? "" : p.substr(0, slash == 0 ? 1 : slash);
}

bool FindDataFolder(const std::vector<std::string>& beside, std::string* message) {
  for (const char* f : kDataFiles)
    if (Exists(f)) return true;
  const std::string program = ProgramFolder();
  std::string looked;
  if (!program.empty()) {
    for (const std::string& b : beside) {
      const std::string dir = program + "/" + b;
      char real[PATH_MAX];
      // realpath fails for a folder that does not exist; the unresolved path is then shown.
      const std::string shown = realpath(dir.c_str(), real) ? std::string(real) : dir;
      // A complete folder that cannot be entered is passed over and listed in looked.
      if (HoldsThemAll(dir) && chdir(dir.c_str()) == 0) {
        *message = "the game's data files are not in this folder: playing in " + shown;
        return true;
      }
      looked += "\n  " + shown;
    }
  }
  char cwd[PATH_MAX];
  *message = std::string("the game's data files (std.fnt, vumo.spr and the rest) are in neither this folder, ") +
             (getcwd(cwd, sizeof cwd) ? cwd : ".") + ", nor beside the program:" + looked +
             "\nStart the game with ./play.sh in its source folder, with the launcher vumo that the install puts "
             "on the path, or from the folder that holds its data files.";
  return false;
}

}  // namespace pc
