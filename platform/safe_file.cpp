// Reading only regular files, without waiting on anything else; writing new files only.
// Depends on: safe_file.h, POSIX. Owns: no globals.
#include "platform/safe_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc {

namespace {

constexpr size_t kReadChunk = 65536;

std::string Say(const std::string& path, const char* reason) { return path + ": " + reason; }

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A new file beside path under a name of its own, "<path>.<pid>-<n>", open for writing:
// O_EXCL and O_NOFOLLOW, so nothing already there (a link planted under that name) is
// opened, and the umask gives it the mode of any file the player makes.
int NewBeside(const std::string& path, std::string* temp, std::string* why) {
  static unsigned serial = 0;
  constexpr int kTries = 100;
  int error = EEXIST;
  for (int i = 0; i < kTries && error == EEXIST; ++i) {
    *temp = path + "." + std::to_string(getpid()) + "-" + std::to_string(serial++);
    const int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) return fd;
    error = errno;
  }
  *why = Say("cannot make a new file in " + Folder(path), std::strerror(error));
  errno = error;
  return -1;
}

// A file-size limit makes write() fail with EFBIG while this lives, rather than end the
// program by SIGXFSZ before it can say so.
class NoFileSizeSignal {
 public:
  NoFileSizeSignal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &saved_);
  }
  ~NoFileSizeSignal() { sigaction(SIGXFSZ, &saved_, nullptr); }
  NoFileSizeSignal(const NoFileSizeSignal&) = delete;
  NoFileSizeSignal& operator=(const NoFileSizeSignal&) = delete;

 private:
  struct sigaction saved_ {};
};

}  // namespace

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t k = write(fd, p, size);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      if (k == 0) errno = EIO;
      return false;
    }
    p += k;
    size -= static_cast<size_t>(k);
  }
  return true;
}

int OpenToRead(const std::string& path, std::string* why) {
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer; it is refused below.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    *why = Say(path, std::strerror(error));
    errno = error;
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    *why = Say(path, S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    close(fd);
    errno = error;
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::FILE* OpenFileToRead(const std::string& path, std::string* why) {
  const int fd = OpenToRead(path, why);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "rb");
  if (!f) {
    const int error = errno;
    *why = Say(path, std::strerror(error));
    close(fd);
    errno = error;
  }
  return f;
}

ReadResult ReadFileUpTo(const std::string& path, size_t limit, std::string* bytes, std::string* why) {
  bytes->clear();
  const int fd = OpenToRead(path, why);
  if (fd < 0) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
  // One byte past the limit tells a file of exactly limit bytes from a longer one.
  std::string text;
  bool more = false;
  for (;;) {
    const size_t room = limit + 1 - text.size();
    const size_t want = room < kReadChunk ? room : kReadChunk;
    const size_t at = text.size();
    text.resize(at + want);
    const ssize_t k = read(fd, &text[at], want);
    if (k < 0 && errno == EINTR) {
      text.resize(at);
      continue;
    }
    if (k < 0) {
      const int error = errno;
      *why = Say(path, std::strerror(error));
      close(fd);
      errno = error;
      return ReadResult::kFailed;
    }
    text.resize(at + static_cast<size_t>(k));
    if (k == 0) break;
    if (text.size() > limit) {
      more = true;
      text.resize(limit);
      break;
    }
  }
  close(fd);
  *bytes = std::move(text);
  if (more) {
    *why = Say(path, ("longer than " + std::to_string(limit) + " bytes").c_str());
    return ReadResult::kTooLarge;
  }
  return ReadResult::kRead;
}

bool WriteFileWhole(const std::string& path, const void* data, size_t size, bool durable, std::string* why) {
  NoFileSizeSignal no_signal;
  std::string temp;
  const int fd = NewBeside(path, &temp, why);
  if (fd < 0) return false;
  int error = 0;
  // The new copy's own name means nothing to the player: the file it was to become is named.
  if (!WriteAll(fd, data, size) || (durable && fsync(fd) != 0)) {
    error = errno;
    *why = Say(path, std::strerror(error));
  }
  if (close(fd) != 0 && error == 0) {
    error = errno;
    *why = Say(path, std::strerror(error));
  }
  if (error == 0 && rename(temp.c_str(), path.c_str()) != 0) {
    error = errno;
    *why = Say(path, std::strerror(error));
  }
  if (error != 0) {
    unlink(temp.c_str());
    errno = error;
    return false;
  }
  if (durable) {
    // The rename itself reaches the disk with the folder's own entry.
    const int dir = open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      fsync(dir);
      close(dir);
    }
  }
  return true;
}

int CreateInPlace(const std::string& path, std::string* why) {
  std::string temp;
  const int fd = NewBeside(path, &temp, why);
  if (fd < 0) return -1;
  if (rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    *why = Say(path, std::strerror(error));
    unlink(temp.c_str());
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

int CreateNew(const std::string& path, std::string* why) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int error = errno;
    *why = Say(path, error == EEXIST ? "is there already, and is not written over" : std::strerror(error));
    errno = error;
  }
  return fd;
}

}  // namespace pc
