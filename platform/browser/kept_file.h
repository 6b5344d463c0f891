// A file of the game's folder kept in the page's persistent storage: put back from there
// when the page loads, and copied there whenever the game has changed it (however it wrote
// it: in place, or through a new file renamed over the old one). Plain files on both sides:
// the page mounts its persistent storage as a folder and saves that folder after a copy.
// Depends on: <string>. Owns: no globals.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace pc {

class KeptFile {
 public:
  static constexpr size_t kMaxBytes = 65536;  // a larger file is not kept

  KeptFile(std::string game_path, std::string store_path)
      : game_(std::move(game_path)), store_(std::move(store_path)) {}

  bool Restore();
  //   the stored copy, if there is one, replaces the game's file; what the game's file then
  //   holds counts as kept; true when a stored copy was put back
  bool Keep();
  //   when the game's file differs from what was last kept, writes it to the store (through
  //   a new file renamed over the old); true when it did, so the caller saves the storage
  bool Write(const std::string& bytes);
  //   when bytes differ from what was last kept, writes them as the game's file and keeps
  //   them; true when the store changed, so the caller saves the storage
  const std::string& kept() const { return kept_; }
  //   the bytes last kept or restored

 private:
  std::string game_, store_;
  std::string kept_;
  bool have_kept_ = false;  // kept_ holds the game's file as last seen
};

bool ReadWholeFile(const std::string& path, std::string* bytes);
//   the file's bytes into *bytes; false when it cannot be read, is no plain file (a link, a
//   FIFO) or is larger than kMaxBytes
bool WriteFileAtomically(const std::string& path, const std::string& bytes);
//   writes bytes to a new file of a name of its own beside path, then renames it over path;
//   false on any failure, path as it was

}  // namespace pc
