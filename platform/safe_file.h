// How the program reads and writes its files, whatever a folder holds: what is read must
// be a regular file and is opened without waiting (a FIFO or a device put in its place never
// holds the program up); what is written is created new, never through a symbolic link, and
// a file written whole appears whole or not at all. Used by the machine, its front ends and,
// through dos.h, by the game.
// Depends on: POSIX open/fstat/fsync/rename. Owns: no globals.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace pc {

// What a read found.
enum class ReadResult {
  kRead,     // the file, whole
  kMissing,  // nothing at the path (ENOENT): callers take their defaults without a word
  kFailed,   // there, but not readable or not a regular file: *why says so
  kTooLarge, // longer than the limit: its first limit bytes were read, *why says so
};

int OpenToRead(const std::string& path, std::string* why);
//   path opened read-only (close-on-exec), blocking reads, when it is a regular file; a FIFO,
//   a device or a folder is refused without waiting on it. -1 with errno set (EISDIR for a
//   folder, EINVAL for anything else that is not a regular file) and "path: reason" in *why
std::FILE* OpenFileToRead(const std::string& path, std::string* why);
//   the same as a stdio stream ("rb"); null as OpenToRead fails
ReadResult ReadFileUpTo(const std::string& path, size_t limit, std::string* bytes, std::string* why);
//   at most limit bytes of path into *bytes; errno is set for kMissing and kFailed
bool WriteFileWhole(const std::string& path, const void* data, size_t size, bool durable, std::string* why);
//   path replaced by a new file of these bytes: written under a unique name in its folder
//   (O_EXCL|O_NOFOLLOW), with durable flushed to the disk, then renamed over path (a link there is
//   replaced, not followed) and, with durable, the folder flushed too. A failure leaves path
//   as it was, removes the new file, and gives false with errno set and "file: reason" in
//   *why naming the file that failed. A file-size limit fails with EFBIG rather than a signal
int CreateInPlace(const std::string& path, std::string* why);
//   a new, empty file for writing at path (mode 0644 less the umask), made under a unique
//   name in its folder and renamed over path at once: whatever was at path (a link, a FIFO)
//   is replaced, never followed or opened; a folder there fails. -1 with errno and *why
int CreateNew(const std::string& path, std::string* why);
//   O_CREAT|O_EXCL|O_NOFOLLOW: a new file at path, or -1 with errno and *why when anything
//   is there already (a link included)
bool WriteAll(int fd, const void* data, size_t size);
//   every byte written, retried after a signal; false with errno on a failure

}  // namespace pc
