// The screen code: the row table, PutPixel and Line on the game's buffers (nothing lands
// outside a buffer), the frame copy, the colour registers through the VGA's DAC ports, the
// palette file, and the fades with their retrace pacing.
// Depends on: tests/game_fixture.h, screen/screen.h, platform/machine.h. Owns: no globals.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tests/game_fixture.h"

namespace vumo_test {
namespace {

std::vector<uint8_t> Dac() {
  const auto& d = M().vga.dac();
  return std::vector<uint8_t>(d.begin(), d.end());
}

// A palette of every component value 0..63 spread over the entries.
uint8_t PatternComponent(int k) { return static_cast<uint8_t>((k * 7 + 3) % 64); }

void SetPatternPalette() {
  for (int i = 0; i < 256; ++i)
    SetPal(static_cast<char>(i), static_cast<char>(PatternComponent(3 * i)),
           static_cast<char>(PatternComponent(3 * i + 1)), static_cast<char>(PatternComponent(3 * i + 2)));
}

class FrameBuffer : public GameTest {};
class Palette : public GameTest {};

TEST_F(FrameBuffer, Mode13hSetsTheMode) {
  EXPECT_EQ(InitMode13h(), True);
  EXPECT_EQ(M().vga.mode(), 0x13);
}

TEST_F(FrameBuffer, PutPixelWritesItsByteAndNothingOutsideTheBuffer) {
  enum class Buf { kVaddr2, kOther, kVideo };
  struct Row {
    Buf buf;
    int x, y;
    long offset;  // the byte written, or kNothing
  };
  constexpr long kNothing = std::numeric_limits<long>::min();
  const Row rows[] = {
      {Buf::kVaddr2, 5, 7, 7 * 320 + 5},
      {Buf::kVaddr2, 320, 0, 320},            // past the row: the next row's first byte
      {Buf::kVaddr2, 100, 250, 250 * 320 + 100},  // the spare rows below the picture
      {Buf::kVaddr2, 159, 262, 83999},        // the last byte of Vaddr2
      {Buf::kVaddr2, 160, 262, kNothing},           // the first byte after it
      {Buf::kVaddr2, 0, 300, kNothing},
      {Buf::kVaddr2, -1, 0, kNothing},              // the byte before the buffer
      {Buf::kVaddr2, 0, -1, kNothing},
      {Buf::kOther, 319, 199, 63999},
      {Buf::kOther, 0, 200, kNothing},              // a plain buffer holds the picture only
      {Buf::kOther, 100, 210, kNothing},
      {Buf::kOther, -5, 0, kNothing},
      {Buf::kVideo, 319, 199, 63999},
      {Buf::kVideo, 0, 204, 65280},           // display memory runs on to 64 KiB
      {Buf::kVideo, 255, 204, 65535},
      {Buf::kVideo, 256, 204, kNothing},
  };
  GuardedBuffer vaddr2(kVaddr2Bytes), other(kFrameBytes);
  Vaddr2 = vaddr2.data();
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "x " << r.x << ", y " << r.y << ", buffer " << static_cast<int>(r.buf));
    vaddr2.Fill(kSentinel);
    other.Fill(kSentinel);
    std::memset(SegA000, kSentinel, kVideoWindowSize);
    char* where = r.buf == Buf::kVaddr2 ? Vaddr2 : r.buf == Buf::kOther ? other.data() : SegA000;
    PutPixel(r.x, r.y, 0xC3, where);
    if (r.buf == Buf::kVideo) {
      EXPECT_TRUE(SameBytes(0, kVideoWindowSize, [](long i) { return static_cast<uint8_t>(SegA000[i]); },
                            [&](long i) { return i == r.offset ? 0xC3 : kSentinel; }));
    } else {
      const GuardedBuffer& b = r.buf == Buf::kVaddr2 ? vaddr2 : other;
      EXPECT_TRUE(SameBytes(b.first(), b.end(), [&](long i) { return b.at(i); },
                            [&](long i) { return i == r.offset ? 0xC3 : kSentinel; }));
    }
  }
}

TEST_F(FrameBuffer, LineWalksTheLongerAxisClippedToThePicture) {
  struct Row {
    int x1, y1, x2, y2;
    int pixels;  // pixels set
  };
  const Row rows[] = {
      {5, 7, 5, 7, 1},
      {0, 10, 319, 10, 320},
      {5, 0, 5, 199, 200},
      {-5, 3, 5, 3, 6},         // only x 0..5
      {318, 50, 330, 50, 2},    // only x 318, 319
      {-10, -10, 10, 10, 11},   // only (0, 0)..(10, 10)
      {-10, -10, -1, -3, 0},    // wholly outside
      {0, 200, 319, 250, 0},
      {320, 0, 400, 199, 0},
      {10, 20, 110, 70, 101},   // diagonals: max(|dx|, |dy|) + 1
      {110, 70, 10, 20, 101},
      {300, 190, 250, 10, 181},
      {0, 0, 319, 199, 320},
      {7, 3, 12, 190, 188},
  };
  GuardedBuffer buf(kFrameBytes);
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "Line(" << r.x1 << ", " << r.y1 << ", " << r.x2 << ", " << r.y2 << ")");
    buf.Fill(kSentinel);
    Line(r.x1, r.y1, r.x2, r.y2, 0x21, buf.data());
    int set = 0;
    std::vector<long> astray;  // bytes set outside the picture or off the line
    for (long i = buf.first(); i < buf.end(); ++i) {
      if (buf.at(i) == kSentinel) continue;
      ++set;
      if (buf.at(i) != 0x21 || i < 0 || i >= kFrameBytes) {
        astray.push_back(i);
        continue;
      }
      // Every pixel lies between the ends, within a pixel of the line across the long axis.
      const int x = static_cast<int>(i % 320), y = static_cast<int>(i / 320);
      const int dx = r.x2 - r.x1, dy = r.y2 - r.y1;
      bool on_line;
      if (std::abs(dx) >= std::abs(dy)) {
        const double ideal = dx == 0 ? r.y1 : r.y1 + static_cast<double>(dy) * (x - r.x1) / dx;
        on_line = (x - r.x1) * (x - r.x2) <= 0 && std::fabs(y - ideal) < 1.0;
      } else {
        const double ideal = r.x1 + static_cast<double>(dx) * (y - r.y1) / dy;
        on_line = (y - r.y1) * (y - r.y2) <= 0 && std::fabs(x - ideal) < 1.0;
      }
      if (!on_line) astray.push_back(i);
    }
    EXPECT_TRUE(astray.empty()) << astray.size() << " pixels astray, the first at byte " << astray.front();
    EXPECT_EQ(set, r.pixels);
    // Both ends are drawn where they lie inside the picture.
    for (auto [x, y] : {std::pair{r.x1, r.y1}, std::pair{r.x2, r.y2}}) {
      if (x >= 0 && x < 320 && y >= 0 && y < 200) {
        EXPECT_EQ(buf.at(320L * y + x), 0x21) << "end (" << x << ", " << y << ")";
      }
    }
  }
}

TEST_F(FrameBuffer, CopyFrameCopiesThePictureOnly) {
  std::vector<uint8_t> source(kVaddr2Bytes);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 13 + i / 320);
  std::memcpy(Vaddr2, source.data(), source.size());

  GuardedBuffer dest(kVaddr2Bytes);
  SetVideoAddr(Vaddr2, dest.data());
  CopyFrame();
  EXPECT_TRUE(SameBytes(dest.first(), dest.end(), [&](long i) { return dest.at(i); },
                        [&](long i) { return i >= 0 && i < kFrameBytes ? source[static_cast<size_t>(i)] : kSentinel; }));

  std::memset(SegA000, kSentinel, kVideoWindowSize);
  SetVideoAddr(Vaddr2, SegA000);
  CopyFrame();
  EXPECT_EQ(std::memcmp(SegA000, source.data(), kFrameBytes), 0);
  EXPECT_TRUE(SameBytes(kFrameBytes, kVideoWindowSize, [](long i) { return static_cast<uint8_t>(SegA000[i]); },
                        [](long) { return kSentinel; }));
}

TEST_F(Palette, RegistersGoThroughTheDacPorts) {
  const uint64_t writes = M().vga.dac_writes();
  SetPal(17, 1, 2, 63);
  EXPECT_EQ(M().vga.dac_writes(), writes + 3);
  EXPECT_EQ(Dac()[51], 1);
  EXPECT_EQ(Dac()[52], 2);
  EXPECT_EQ(Dac()[53], 63);
  SetPal(static_cast<char>(255), 40, 41, 42);  // the last register (a negative char)
  EXPECT_EQ(Dac()[765], 40);
  EXPECT_EQ(Dac()[767], 42);

  // What another program put in the registers, read back through the read index.
  outp(0x3C8, 200);
  outp(0x3C9, 9);
  outp(0x3C9, 33);
  outp(0x3C9, 60);
  char r = 0, g = 0, b = 0;
  GetPal(static_cast<char>(200), &r, &g, &b);
  EXPECT_EQ(r, 9);
  EXPECT_EQ(g, 33);
  EXPECT_EQ(b, 60);

  SetPatternPalette();
  std::vector<char> all(kPaletteBytes + 16, static_cast<char>(kSentinel));
  GetAllPal(all.data());
  const std::vector<uint8_t> dac = Dac();
  EXPECT_TRUE(SameBytes(0, kPaletteBytes, [&](long k) { return static_cast<uint8_t>(all[k]); },
                        [&](long k) { return dac[static_cast<size_t>(k)]; }));
  for (int k = kPaletteBytes; k < kPaletteBytes + 16; ++k) EXPECT_EQ(static_cast<uint8_t>(all[k]), kSentinel);
}

TEST_F(Palette, LoadPalTakesTheFirst768BytesAndBlacksWhatAShortFileMisses) {
  struct Row {
    const char* name;
    int file_bytes;  // -1: no file
    char result;
    int entries;     // entries the file sets; the rest go black (or stay, for no file)
  };
  const Row rows[] = {
      {"no file", -1, 1, 0},
      {"768 bytes", 768, 0, 256},
      {"300 bytes", 300, 3, 100},
      {"1000 bytes", 1000, 0, 256},
      {"empty", 0, 3, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    for (int i = 0; i < 256; ++i) SetPal(static_cast<char>(i), 21, 22, 23);
    const std::vector<uint8_t> before = Dac();
    std::string path = MissingFile();
    if (r.file_bytes >= 0) {
      std::string bytes;
      for (int k = 0; k < r.file_bytes; ++k) bytes.push_back(static_cast<char>(PatternComponent(k)));
      path = WriteFile("pal", bytes);
    }
    EXPECT_EQ(LoadPal(path.c_str()), r.result);
    const std::vector<uint8_t> after = Dac();
    if (r.file_bytes < 0) {
      EXPECT_EQ(after, before);
      continue;
    }
    // Byte k of the registers is component k % 3 of entry k / 3.
    EXPECT_TRUE(SameBytes(0, kPaletteBytes, [&](long k) { return after[static_cast<size_t>(k)]; },
                          [&](long k) { return k / 3 < r.entries ? PatternComponent(static_cast<int>(k)) : 0; }));
  }
}

TEST_F(Palette, FadeToEndsOnItsColourFromAnyPalette) {
  struct Row {
    const char* start;
    char r, g, b;
  };
  const Row rows[] = {
      {"pattern", 0, 0, 0}, {"pattern", 63, 63, 63}, {"pattern", 63, 0, 31}, {"default", 12, 50, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.start << " to " << int(row.r) << " " << int(row.g) << " " << int(row.b));
    if (std::string(row.start) == "pattern") {
      SetPatternPalette();
    } else {
      M().vga.SetMode(0x13);  // the default palette of the mode
    }
    FadeTo(row.r, row.g, row.b, 0);
    const std::vector<uint8_t> dac = Dac();
    const char want[] = {row.r, row.g, row.b};
    EXPECT_TRUE(SameBytes(0, kPaletteBytes, [&](long k) { return dac[static_cast<size_t>(k)]; },
                          [&](long k) { return want[k % 3]; }));
  }
}

TEST_F(Palette, FadeBackRestoresAllButTheLastEntry) {
  SetPatternPalette();
  constexpr int kEntries = kPaletteBytes / 3;  // colour registers, r g b each
  char snapshot[kEntries][3];
  GetAllPal(&snapshot[0][0]);
  FadeTo(63, 63, 63, 0);
  FadeBack(snapshot, 0);
  const std::vector<uint8_t> dac = Dac();
  EXPECT_TRUE(SameBytes(0, 255 * 3, [&](long k) { return dac[static_cast<size_t>(k)]; },
                        [&](long k) { return static_cast<uint8_t>(snapshot[k / 3][k % 3]); }));
  EXPECT_EQ(dac[765], 63);
  EXPECT_EQ(dac[766], 63);
  EXPECT_EQ(dac[767], 63);
}

TEST_F(Palette, FadeStepsWaitTheirRetraces) {
  // One frame of the VGA's 70.086 Hz, in machine cycles.
  const double frame = static_cast<double>(pc::Vga::kFrameNum) / pc::Vga::kFrameDen;
  constexpr double kStepBusCycles = 256.0 * 8;  // a step reads and writes every register
  struct Row {
    char speed;
    double low, high;  // machine time the 64 steps take, in cycles
  };
  const Row rows[] = {
      {0, 0, 64 * kStepBusCycles + 64},  // no retrace waited: bus time only
      {1, 63 * frame, 65 * frame},
      {2, 127 * frame, 129 * frame},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "speed " << int(r.speed));
    SetPatternPalette();
    const pc::Cycles start = Now();
    FadeTo(0, 0, 0, r.speed);
    const double took = static_cast<double>(Now() - start);
    EXPECT_GE(took, r.low);
    EXPECT_LE(took, r.high);
  }
}

}  // namespace
}  // namespace vumo_test
