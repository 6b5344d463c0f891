// Lines, tokens and messages shared by every source reader of mkdata.
// Depends on: source.h. Owns: no globals.
#include "tools/mkdata/source.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace mkdata {

std::string Diag::str() const { return file + ":" + std::to_string(line) + ": " + what; }

// Blank lines stay in the result, so index + 1 is the line number in the file: "a\n\nb" gives "a",
// "" and "b". A final line end adds no empty line after it.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

void LineCursor::SkipSpace() {
  while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
}

// Moves the cursor past the spaces even though it only asks. A '#' counts here only where a token
// would start; Word() reads "ab#c" as one word.
bool LineCursor::AtEnd() {
  SkipSpace();
  return pos_ >= s_.size() || s_[pos_] == '#';
}

std::string LineCursor::Word() {
  if (AtEnd()) return {};
  size_t start = pos_;
  while (pos_ < s_.size() && s_[pos_] != ' ' && s_[pos_] != '\t') ++pos_;
  return std::string(s_.substr(start, pos_ - start));
}

std::optional<long> LineCursor::Int() {
  // Saved before Word() skips the spaces, so a failed read leaves the cursor exactly where it was.
  size_t saved = pos_;
  std::string w = Word();
  // A lone "-" fails below, because digits must follow the sign.
  size_t digits = (!w.empty() && w[0] == '-') ? 1 : 0;
  bool ok = w.size() > digits && w.size() <= digits + 9;  // no overflow of a long
  for (size_t i = digits; ok && i < w.size(); ++i) ok = w[i] >= '0' && w[i] <= '9';
  if (!ok) {
    pos_ = saved;
    return std::nullopt;
  }
  return std::strtol(w.c_str(), nullptr, 10);
}

std::optional<double> LineCursor::Number() {
  size_t saved = pos_;
  std::string w = Word();
  size_t i = (!w.empty() && w[0] == '-') ? 1 : 0;
  size_t digits = 0, dots = 0;
  bool ok = w.size() > i && w.size() <= 16;
  for (; ok && i < w.size(); ++i) {
    if (w[i] == '.') {
      ok = ++dots == 1;
    } else if (w[i] >= '0' && w[i] <= '9') {
      ++digits;
    } else {
      ok = false;
    }
  }
  // The digit count turns away "." and "-.", while "5." and ".5" pass.
  if (!ok || digits == 0) {
    pos_ = saved;
    return std::nullopt;
  }
  return std::strtod(w.c_str(), nullptr);
}

std::optional<std::string> LineCursor::Quoted(char quote) {
  SkipSpace();
  if (pos_ >= s_.size() || s_[pos_] != quote) return std::nullopt;
  // There is no escape: the first matching quote closes the string, so it cannot hold that quote
  // itself.
  size_t close = s_.find(quote, pos_ + 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string inside(s_.substr(pos_ + 1, close - pos_ - 1));
  pos_ = close + 1;
  return inside;
}

std::string Quote(std::string_view name) { return "\"" + std::string(name) + "\""; }

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  // An empty file gives an empty string, not nothing.
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return s.str();
}

}  // namespace mkdata
