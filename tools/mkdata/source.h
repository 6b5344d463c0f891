// Reading the text sources of the data files: lines, the small tokens every source uses,
// and the messages that point at a file and a line.
// Depends on: the standard library only. Owns: no globals.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mkdata {

// One problem found in a source: printed as "<file>:<line>: <what>".
struct Diag {
  std::string file;
  int line = 0;
  std::string what;
  std::string str() const;
  //   the message as mkdata prints it
};
using Diags = std::vector<Diag>;

std::vector<std::string> SplitLines(std::string_view text);
//   the lines of text without their line ends ("\n" or "\r\n"); a last line without one counts

// A cursor over one statement line. Tokens are separated by spaces or tabs; a '#' where a
// token would start begins a comment that runs to the end of the line.
class LineCursor {
 public:
  explicit LineCursor(std::string_view line) : s_(line) {}
  void SkipSpace();
  //   past spaces and tabs
  bool AtEnd();
  //   only spaces and perhaps a comment are left
  std::string Word();
  //   the next run of characters up to a space, a tab or the end ("" at the end or a comment)
  std::optional<long> Int();
  //   the next word as a decimal integer (an optional '-' and digits), or nothing (cursor kept)
  std::optional<double> Number();
  //   the next word as a decimal number such as 12, 0.5 or -3.25, or nothing (cursor kept)
  std::optional<std::string> Quoted(char quote);
  //   a string between two quote characters, nothing if the next character is not quote or
  //   the closing one is missing; the string may hold spaces and '#'
  std::string_view Rest() const { return s_.substr(pos_); }
  //   what the cursor has not read yet
  void Advance(size_t n) { pos_ = pos_ + n < s_.size() ? pos_ + n : s_.size(); }
  //   n characters on, at most to the end

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

std::string Quote(std::string_view name);
//   name in double quotes, as messages show entry names

std::optional<std::string> ReadFile(const std::string& path);
//   the whole file, or nothing when it cannot be read

}  // namespace mkdata
