// The file calls of dos.h, on the machine's own safe reads and writes.
// Depends on: dos.h, safe_file.h. Owns: the text of the last failure.
#include <cerrno>
#include <string>

#include "platform/dos.h"
#include "platform/safe_file.h"

namespace {
std::string g_file_error;  // FileError()
}  // namespace

std::FILE* OpenGameFile(const char* name) {
  std::string why;
  std::FILE* f = pc::OpenFileToRead(name, &why);
  if (!f) {
    const int error = errno;
    g_file_error = why;
    errno = error;
  }
  return f;
}

bool SaveGameFile(const char* name, const void* bytes, size_t size) {
  std::string why;
  if (pc::WriteFileWhole(name, bytes, size, true, &why)) return true;
  const int error = errno;
  g_file_error = why;
  errno = error;
  return false;
}

const char* FileError() { return g_file_error.c_str(); }
