// Copies of a file between the game's folder and the page's persistent storage.
// Depends on: kept_file.h, POSIX files. Owns: no globals.
#include "platform/browser/kept_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace pc {

bool ReadWholeFile(const std::string& path, std::string* bytes) {
  // Only a plain file, never through a link, and never waiting on a FIFO.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::string out;
  char buf[4096];
  while (ok) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0 || out.size() + static_cast<size_t>(n) > KeptFile::kMaxBytes) ok = false;
    else out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  if (ok) *bytes = std::move(out);
  return ok;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
  // A new file of a name of its own beside the old one, then renamed over it.
  std::string name = path + ".XXXXXX";
  std::vector<char> tmp(name.begin(), name.end());
  tmp.push_back('\0');
  const int fd = mkstemp(tmp.data());
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0644) == 0;
  for (size_t at = 0; ok && at < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) ok = false;
    else at += static_cast<size_t>(n);
  }
  ok = close(fd) == 0 && ok;
  if (ok) ok = std::rename(tmp.data(), path.c_str()) == 0;
  if (!ok) std::remove(tmp.data());
  return ok;
}

bool KeptFile::Restore() {
  std::string stored;
  bool restored = ReadWholeFile(store_, &stored) && WriteFileAtomically(game_, stored);
  have_kept_ = ReadWholeFile(game_, &kept_);
  return restored;
}

bool KeptFile::Keep() {
  std::string now;
  // No file, or one being replaced at this moment: nothing to keep yet.
  if (!ReadWholeFile(game_, &now)) return false;
  if (have_kept_ && now == kept_) return false;
  if (!WriteFileAtomically(store_, now)) return false;
  kept_ = std::move(now);
  have_kept_ = true;
  return true;
}

bool KeptFile::Write(const std::string& bytes) {
  if (have_kept_ && bytes == kept_) return false;
  return WriteFileAtomically(game_, bytes) && Keep();
}

}  // namespace pc
