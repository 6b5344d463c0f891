// The text console (CP437 out as UTF-8, terminal key sequences in as getch codes) and the
// C library's generator as DOS compilers shipped it.
// Depends on: platform/console.h, platform/dos.h, POSIX pipes. Owns: no globals.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/dos.h"

namespace vumo_test {
namespace {

// A line feed goes through as itself, while codes such as 0x01 and 0x7F, which ASCII treats as
// controls, must come out as the glyphs the PC shows for them.
TEST(Cp437, CharactersBecomeUtf8) {
  struct Row {
    uint8_t c;
    const char* utf8;
  };
  const Row rows[] = {
      {'A', "A"},           {'~', "~"},           {'\n', "\n"},
      {0x01, "\u263A"},     // ☺
      {0x10, "\u25BA"},     // ►
      {0x7F, "\u2302"},     // ⌂
      {0x80, "\u00C7"},     // Ç
      {0x81, "\u00FC"},     // ü
      {0xB0, "\u2591"},     // ░
      {0xB2, "\u2593"},     // ▓
      {0xBA, "\u2551"},     // ║
      {0xC4, "\u2500"},     // ─
      {0xC9, "\u2554"},     // ╔
      {0xCD, "\u2550"},     // ═
      {0xDB, "\u2588"},     // █
      {0xE1, "\u00DF"},     // ß
      {0xE3, "\u03C0"},     // π
      {0xF8, "\u00B0"},     // °
      {0xFE, "\u25A0"},     // ■
      {0xFF, "\u00A0"},     // no-break space
  };
  for (const Row& r : rows) EXPECT_EQ(pc::Cp437ToUtf8(r.c), r.utf8) << "0x" << std::hex << int(r.c);
}

TEST(Cp437, EveryCharacterIsValidUtf8OfOneGlyph) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int c = 1; c < 256; ++c) {
    const std::string s = pc::Cp437ToUtf8(static_cast<uint8_t>(c));
    ASSERT_FALSE(s.empty()) << c;
    const auto lead = static_cast<uint8_t>(s[0]);
    // The lead byte tells the length: 0xDB becomes U+2588, bytes E2 96 88, and E2 gives 3. A
    // continuation byte in front (0x80 to 0xBF) gives 0, which no non-empty string can match.
    const size_t len = lead < 0x80 ? 1 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    ASSERT_EQ(s.size(), len) << "0x" << std::hex << c;
    for (size_t i = 1; i < len; ++i) ASSERT_EQ(static_cast<uint8_t>(s[i]) & 0xC0, 0x80) << c;
  }
}

TEST(ConsoleOutput, DropsCarriageReturnsAndNuls) {
  pc::Console console;
  testing::internal::CaptureStdout();
  // The text holds a NUL in its middle, so its length must come from sizeof, less the terminator:
  // 6 bytes, where strlen would stop at 4.
  const char text[] = "A\r\n\xDB\0B";
  console.Write(text, sizeof text - 1);
  console.Flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "A\n\u2588B");
}

// Standard input replaced by a pipe for the life of the object.
class PipedStdin {
 public:
  // The real standard input is duplicated first, because dup2 closes what the descriptor held
  // before.
  PipedStdin() {
    EXPECT_EQ(pipe(fds_), 0);
    saved_ = dup(STDIN_FILENO);
    dup2(fds_[0], STDIN_FILENO);
  }
  // Putting the saved descriptor back also closes the pipe's copy on standard input; the three
  // remaining descriptors are then closed by hand.
  ~PipedStdin() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
    close(fds_[0]);
    close(fds_[1]);
  }
  // Nothing reads while this writes, so the bytes must fit in the pipe's own buffer or the call
  // would block.
  void Type(const std::string& bytes) {
    EXPECT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

 private:
  int fds_[2] = {-1, -1};  // the pipe: read end, write end
  int saved_ = -1;
};

TEST(ConsoleInput, TerminalSequencesBecomeKeys) {
  using Key = std::pair<int, int>;  // ascii, scan
  struct Row {
    const char* name;
    std::string typed;
    std::vector<Key> keys;
  };
  // Plain characters carry scan 0 and Esc carries 1. Extended keys put 0xE0 or 0 in the ascii
  // place and their code in scan, so Up is 0xE0, 0x48.
  const Row rows[] = {
      {"letter", "a", {{'a', 0}}},
      {"line end is Enter", "\n", {{'\r', 0}}},
      {"delete is Backspace", "\x7F", {{'\b', 0}}},
      {"Esc alone", "\x1b", {{0x1B, 1}}},
      {"Esc then a letter", "\x1bx", {{0x1B, 1}, {'x', 0}}},
      {"Up", "\x1b[A", {{0xE0, 0x48}}},
      {"Down, application mode", "\x1bOB", {{0xE0, 0x50}}},
      {"Left Right", "\x1b[D\x1b[C", {{0xE0, 0x4B}, {0xE0, 0x4D}}},
      {"Home End", "\x1b[H\x1b[4~", {{0xE0, 0x47}, {0xE0, 0x4F}}},
      {"Delete", "\x1b[3~", {{0xE0, 0x53}}},
      {"F1", "\x1bOP", {{0, 0x3B}}},
      {"F5", "\x1b[15~", {{0, 0x3F}}},
      {"F12", "\x1b[24~", {{0, 0x86}}},
      {"unknown sequence dropped", "\x1b[Zq", {{'q', 0}}},
      {"keys around a sequence", "1\x1b[A2", {{'1', 0}, {0xE0, 0x48}, {'2', 0}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PipedStdin in;
    // Declared after the pipe, the console is destroyed before it, while standard input is still
    // the pipe.
    pc::Console console;
    console.StartInput();
    EXPECT_TRUE(console.input_open());
    in.Type(r.typed);
    std::vector<Key> got;
    // All bytes are already waiting, so one Poll must deliver every key in order, and must settle
    // a lone Esc with nothing following it.
    console.Poll([&got](uint8_t ascii, uint8_t scan) { got.emplace_back(ascii, scan); });
    EXPECT_EQ(got, r.keys);
    console.StopInput();
  }
}

TEST(DosRand, SeedOneGivesTheSampleSequence) {
  // next = next x 1103515245 + 12345 (mod 2^32), result (next / 65536) mod 32768.
  srand(1);
  std::vector<int> got;
  for (int i = 0; i < 5; ++i) got.push_back(rand());
  // First step from seed 1: 1103515245 + 12345 = 1103527590, and divided by 65536 that is 16838.
  EXPECT_EQ(got, (std::vector<int>{16838, 5758, 10113, 17515, 31051}));
  // The host library's name reaches the same generator.
  std::srand(1);
  EXPECT_EQ(std::rand(), 16838);
}

TEST(DosRand, SeedsGiveTheirSequences) {
  struct Row {
    unsigned seed;
    std::vector<int> first;
  };
  // Seed 0 leaves only the 12345, which is below 65536, so the first value is 0. Seed 0xFFFFFFFF
  // wraps to 3191464396, giving 48697, less 32768 is 15929.
  const Row rows[] = {
      {0, {0, 21468, 9988}},
      {42, {19081, 17033, 15269}},
      {0xFFFFFFFFu, {15929, 4409, 9862}},
  };
  for (const Row& r : rows) {
    srand(r.seed);
    std::vector<int> got;
    for (size_t i = 0; i < r.first.size(); ++i) got.push_back(rand());
    EXPECT_EQ(got, r.first) << "seed " << r.seed;
  }
}

TEST(DosRand, ValuesStayInTheDosRange) {
  srand(12345);
  // Each bound starts at the opposite end, so the first value drawn replaces both.
  int lo = kDosRandMax, hi = 0;
  for (int i = 0; i < 200000; ++i) {
    const int v = rand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, kDosRandMax);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_EQ(kDosRandMax, 32767);
  // A generator stuck in a narrower range would pass the bounds above but fail here: one of the
  // ten lowest and one of the ten highest values must turn up.
  EXPECT_LT(lo, 10);          // the whole range is reached
  EXPECT_GT(hi, 32757);
}

}  // namespace
}  // namespace vumo_test
