// The VGA as the game programs it: the DAC through ports 0x3C7-0x3C9, its 6-bit colours
// and their 8-bit form on the screen, the retrace bit of port 0x3DA and its 70.086 Hz,
// the bus time a palette fade costs, and the PEL mask of port 0x3C6 on every pixel shown.
// Depends on: tests/test_host.h, platform/dos.h, platform/vga.h. Owns: no globals.
#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "tests/test_host.h"

namespace vumo_test {
namespace {

using pc::Cycles;
using pc::kPitHz;
using pc::Vga;

class VgaTest : public MachineTest {};

std::array<uint8_t, 3> Entry(int i) {
  const auto& dac = M().vga.dac();
  return {dac[i * 3], dac[i * 3 + 1], dac[i * 3 + 2]};
}

TEST_F(VgaTest, DacIndexAutoIncrementsAcrossEntriesAndWraps) {
  outp(0x3C8, 254);
  for (uint8_t v = 1; v <= 9; ++v) outp(0x3C9, v);  // entries 254, 255, then 0
  EXPECT_EQ(Entry(254), (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(Entry(255), (std::array<uint8_t, 3>{4, 5, 6}));
  EXPECT_EQ(Entry(0), (std::array<uint8_t, 3>{7, 8, 9}));
  EXPECT_EQ(inp(0x3C8), 1);  // the write index moved on to entry 1

  outp(0x3C7, 254);
  EXPECT_EQ(inp(0x3C7) & 3, 3);  // DAC state: set up for reading
  std::vector<uint8_t> back;
  for (int i = 0; i < 9; ++i) back.push_back(inp(0x3C9));
  EXPECT_EQ(back, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(VgaTest, ReadAndWriteIndexesAreSeparate) {
  outp(0x3C8, 10);
  outp(0x3C7, 20);                   // a read index in between does not move the writes
  for (uint8_t v : {11, 12, 13}) outp(0x3C9, v);
  EXPECT_EQ(Entry(10), (std::array<uint8_t, 3>{11, 12, 13}));
  const std::array<uint8_t, 3> twenty = Entry(20);
  EXPECT_EQ(inp(0x3C9), twenty[0]);  // reads come from entry 20
  EXPECT_EQ(inp(0x3C9), twenty[1]);
  EXPECT_EQ(inp(0x3C9), twenty[2]);
}

TEST_F(VgaTest, DacKeepsSixBitsOfEachComponent) {
  struct Row {
    uint8_t written, kept;
  };
  const Row rows[] = {{0, 0}, {42, 42}, {63, 63}, {64, 0}, {0x7F, 63}, {0xC1, 1}, {0xFF, 63}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "written " << int(r.written));
    outp(0x3C8, 7);
    outp(0x3C9, r.written);
    outp(0x3C9, 0);
    outp(0x3C9, 0);
    outp(0x3C7, 7);
    EXPECT_EQ(inp(0x3C9), r.kept);
    EXPECT_EQ(Entry(7)[0], r.kept);
  }
}

TEST_F(VgaTest, PelMaskPicksTheEntryEveryPixelShows) {
  // Entry i gets red i / 4 (a colour of its own among the entries used here).
  outp(0x3C8, 0);
  for (int i = 0; i < 256; ++i) {
    outp(0x3C9, static_cast<uint8_t>(i / 4));
    outp(0x3C9, 0);
    outp(0x3C9, 0);
  }
  struct Row {
    uint8_t mask, pixel, shown;
  };
  const Row rows[] = {{0xFF, 0xB4, 0xB4}, {0x0F, 0xB4, 0x04}, {0xF0, 0xB4, 0xB0}, {0x00, 0xB4, 0x00}};
  std::vector<uint8_t> rgb(static_cast<size_t>(pc::kScreenBytes) * 3);
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "mask " << int(r.mask));
    outp(0x3C6, r.mask);
    EXPECT_EQ(inp(0x3C6), r.mask);
    SegA000[1234] = static_cast<char>(r.pixel);
    M().vga.Picture(rgb.data());
    EXPECT_EQ(rgb[1234 * 3], Vga::To8Bit(static_cast<uint8_t>(r.shown / 4), 0, 0).r);
  }
  SetVideoMode(0x13);  // a mode set puts every plane back
  EXPECT_EQ(inp(0x3C6), 0xFF);
}

TEST(VgaColour, SixBitComponentsBecomeEightBit) {
  struct Row {
    uint8_t six, eight;  // (c x 255 + 31) / 63
  };
  const Row rows[] = {{0, 0}, {1, 4}, {31, 125}, {32, 130}, {62, 251}, {63, 255}, {64 + 32, 130}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "c " << int(r.six));
    pc::Rgb8 c = Vga::To8Bit(r.six, r.six, r.six);
    EXPECT_EQ(c.r, r.eight);
    EXPECT_EQ(c.g, r.eight);
    EXPECT_EQ(c.b, r.eight);
  }
  pc::Rgb8 mixed = Vga::To8Bit(63, 32, 0);
  EXPECT_EQ(mixed.r, 255);
  EXPECT_EQ(mixed.g, 130);
  EXPECT_EQ(mixed.b, 0);
}

// Every front end's colours: pixel value v shows DAC entry v & pel mask.
TEST(VgaColour, PelMaskPicksTheEntryEachPixelValueShows) {
  std::array<uint8_t, Vga::kColours * 3> dac{};
  for (int i = 0; i < Vga::kColours; ++i) {
    dac[i * 3] = static_cast<uint8_t>(i & 63);
    dac[i * 3 + 1] = static_cast<uint8_t>(i >> 2);
    dac[i * 3 + 2] = 63;
  }
  const struct {
    uint8_t mask;
    int value, entry;
  } rows[] = {{0xFF, 0x9C, 0x9C}, {0x0F, 0x9C, 0x0C}, {0xF0, 0x9C, 0x90}, {0x00, 0xFF, 0x00}};
  for (const auto& r : rows) {
    const pc::Palette colours = Vga::Colours(dac, r.mask);
    const pc::Rgb8 want = Vga::To8Bit(dac[r.entry * 3], dac[r.entry * 3 + 1], 63);
    EXPECT_EQ(colours[r.value].r, want.r) << "mask " << int{r.mask};
    EXPECT_EQ(colours[r.value].g, want.g) << "mask " << int{r.mask};
    EXPECT_EQ(colours[r.value].b, 255) << "mask " << int{r.mask};
  }
}

// The rows a front end draws again: each run of rows that differ from what it keeps, top
// to bottom, and what it keeps brought up to date.
TEST(VgaPicture, ChangedRowsComeInRuns) {
  const struct {
    const char* name;
    std::vector<int> changed;  // rows that differ, in one pixel
    int column;                // that pixel's
    std::vector<std::pair<int, int>> runs;
  } rows[] = {
      {"none", {}, 0, {}},
      {"the first and the last", {0, 199}, 319, {{0, 1}, {199, 200}}},
      {"one band", {24, 25, 26}, 319, {{24, 27}}},
      {"two bands a row apart", {10, 11, 13}, 319, {{10, 12}, {13, 14}}},
      {"a row's first pixel", {50}, 0, {{50, 51}}},
      {"a pixel inside a row", {120}, 163, {{120, 121}}},
  };
  for (const auto& r : rows) {
    std::vector<uint8_t> picture(pc::kScreenBytes, 5), kept(pc::kScreenBytes, 5);
    for (int row : r.changed) picture[static_cast<size_t>(row) * pc::kScreenWidth + static_cast<size_t>(r.column)] = 6;
    std::vector<std::pair<int, int>> runs;
    const bool any = pc::ChangedRows(picture.data(), kept.data(), [&](pc::RowRun run) { runs.emplace_back(run.first, run.last); });
    EXPECT_EQ(runs, r.runs) << r.name;
    EXPECT_EQ(any, !r.changed.empty()) << r.name;
    EXPECT_EQ(kept, picture) << r.name;
  }
}

TEST(VgaTiming, RetracesBeginOnExactCycles) {
  // 449 lines of 800 dots at 25.175 MHz: 17024.45 input cycles a frame, rounded up per frame.
  struct Row {
    uint64_t frame;
    Cycles start;
  };
  const Row rows[] = {{0, 0},         {1, 17025},         {2, 34049},  {3, 51074},
                      {70, 1191712},  {125875, 1796 * kPitHz},  // 125875 frames are 1796 s exactly
                      // either side of 2^64 / 6625 cycles, where the sums leave 64 bits
                      {125875ull << 20, (1796 * kPitHz) << 20}, {125875ull << 21, (1796 * kPitHz) << 21},
                      {125875ull << 32, (1796 * kPitHz) << 32}};
  for (const Row& r : rows) {
    EXPECT_EQ(Vga::FrameStart(r.frame), r.start) << "frame " << r.frame;
    EXPECT_EQ(Vga::FrameAt(r.start), r.frame) << "frame " << r.frame;
    if (r.frame > 0) {
      EXPECT_EQ(Vga::FrameAt(r.start - 1), r.frame - 1) << "frame " << r.frame;
    }
  }
  for (uint64_t k = 1; k <= 5000; ++k) {
    const Cycles s = Vga::FrameStart(k);
    ASSERT_EQ(Vga::FrameAt(s), k);
    ASSERT_EQ(Vga::FrameAt(s - 1), k - 1);
    ASSERT_FALSE(Vga::InRetrace(s - 1));
    ASSERT_TRUE(Vga::InRetrace(s));
    ASSERT_TRUE(Vga::InRetrace(s + Vga::kRetraceCycles - 1));
    ASSERT_FALSE(Vga::InRetrace(s + Vga::kRetraceCycles));
    ASSERT_EQ(Vga::NextEdge(s - 1), s);
    ASSERT_EQ(Vga::NextEdge(s), s + Vga::kRetraceCycles);
    ASSERT_EQ(Vga::RetraceFrom(s - 1), s);
    ASSERT_EQ(Vga::RetraceFrom(s), s);
    ASSERT_EQ(Vga::RetraceFrom(s + 1), Vga::FrameStart(k + 1));
  }
  EXPECT_EQ(Vga::RetraceFrom(0), 17025u) << "power-on is no retrace";
}

TEST_F(VgaTest, RetraceBitRisesSeventyTimesASecond) {
  struct Row {
    Cycles run;
    int rising;  // 70.086 a second
  };
  const Row rows[] = {{kPitHz, 70}, {10 * kPitHz, 700}, {100 * kPitHz, 7008}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "run " << r.run);
    InstallMachine();
    int rising = 0;
    bool was = false;
    while (Now() < r.run) {
      const bool is = inp(0x3DA) & 8;
      rising += is && !was;
      was = is;
      Halt();
    }
    EXPECT_EQ(rising, r.rising);
    EXPECT_EQ(static_cast<uint64_t>(rising), Vga::FrameAt(r.run));
  }
}

TEST_F(VgaTest, RetraceLastsTwoLines) {
  // Polled on every bus cycle through one whole frame: high for 2 of 449 lines, 63.6 us.
  SpinUntil(Vga::FrameStart(3) - 1);
  int high = 0, disabled = 0, apart = 0;
  while (Now() < Vga::FrameStart(4) - 1) {
    const uint8_t v = inp(0x3DA);
    high += (v & 8) != 0;
    disabled += (v & 1) != 0;
    apart += ((v & 8) != 0) != ((v & 1) != 0);
  }
  EXPECT_EQ(high, static_cast<int>(Vga::kRetraceCycles));
  EXPECT_EQ(Vga::kRetraceCycles, 76u);  // 2 x 800 / 25.175 MHz in input cycles
  // Bit 0, the display disabled, is high through the retrace as well, and not outside it.
  EXPECT_EQ(disabled, high);
  EXPECT_EQ(apart, 0);
  EXPECT_EQ(inp(0x3DA) & 0xF6, 0);      // only bits 3 and 0 are driven
}

TEST_F(VgaTest, RetraceWaitLoopEndsAtARetraceStart) {
  struct Row {
    const char* name;
    Cycles from;
    uint64_t frame;  // the retrace the wait ends in
  };
  const Row rows[] = {
      {"power-on", 0, 1},
      {"inside a retrace", Vga::FrameStart(3) + 10, 4},
      {"just before one", Vga::FrameStart(5) - 2, 5},
      {"mid-frame", Vga::FrameStart(7) + 5000, 8},
      {"across a BIOS tick", 65536 - 100, Vga::FrameAt(65536) + 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    InstallMachine();
    SpinUntil(r.from);
    const uint64_t halts = M().halts();
    // The game's wait: out of any retrace in progress, then into the next one.
    while (inp(0x3DA) & 8) Halt();
    while (!(inp(0x3DA) & 8)) Halt();
    EXPECT_EQ(Vga::FrameAt(Now()), r.frame);
    EXPECT_LE(Now() - Vga::FrameStart(r.frame), 2u);  // the status read right after the edge
    EXPECT_LE(M().halts() - halts, 3u);               // Halt jumps to the edges, it does not spin
  }
}

TEST_F(VgaTest, PaletteFadeTakesBusTime) {
  SetVideoMode(0x13);
  constexpr int kSteps = 64;
  constexpr int kComponents = Vga::kColours * 3;
  std::array<uint8_t, kComponents> pal{};
  const Cycles start = Now();
  // A fade at speed 0: every step reads all 256 entries and writes them back one darker.
  for (int step = 0; step < kSteps; ++step) {
    outp(0x3C7, 0);
    for (uint8_t& c : pal) c = inp(0x3C9);
    for (uint8_t& c : pal) c = c ? c - 1 : 0;
    outp(0x3C8, 0);
    for (uint8_t c : pal) outp(0x3C9, c);
  }
  const Cycles took = Now() - start;
  for (int i = 0; i < kComponents; ++i) ASSERT_EQ(M().vga.dac()[i], 0) << "component " << i;
  // Two index writes and 1536 data accesses a step, one bus cycle each, and the timer
  // handler's bus cycles on top.
  EXPECT_GE(took, static_cast<Cycles>(kSteps * (2 + 2 * kComponents)));
  const double ms = took * 1000.0 / kPitHz;
  EXPECT_GT(ms, 50.0);
  RecordProperty("fade_ms", std::to_string(ms));
  std::printf("palette fade at speed 0: %.2f ms of machine time\n", ms);
}

}  // namespace
}  // namespace vumo_test
