// Copies of a file between the game's folder and the page's persistent storage.
// Depends on: kept_file.h, <cstdio>. Owns: no globals.
#include "platform/browser/kept_file.h"

#include <cstdio>

namespace pc {

bool ReadWholeFile(const std::string& path, std::string* bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::string out;
  char buf[4096];
  size_t n;
  bool ok = true;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (out.size() + n > KeptFile::kMaxBytes) {
      ok = false;
      break;
    }
    out.append(buf, n);
  }
  if (std::ferror(f)) ok = false;
  std::fclose(f);
  if (ok) *bytes = std::move(out);
  return ok;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
  const std::string tmp = path + ".new";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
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

}  // namespace pc
