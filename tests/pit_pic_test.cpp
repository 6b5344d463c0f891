// The timer and the interrupt controller as the game drives them: channel 0 reprogrammed
// through ports 0x43/0x40, handlers on vector 8 installed with setvect, the system's clock
// kept by chaining, end of interrupt and the mask register.
// Depends on: tests/test_host.h, platform/dos.h, platform/machine.h. Owns: the counters
// of its handlers (file-local).
#include <cstdint>
#include <vector>

#include "tests/test_host.h"

namespace vumo_test {
namespace {

using pc::Cycles;
using pc::kPitHz;

// What the handlers on vectors 8 and 9 saw.
std::vector<Cycles> g_tick_times;     // machine time at entry of each timer interrupt
uint8_t g_timer_eoi = 0x20;           // what the timer handler writes to port 0x20, 0: nothing
int g_key_irqs = 0;                   // keyboard interrupts taken

void CountingTimer() {
  g_tick_times.push_back(Now());
  if (g_timer_eoi) outp(0x20, g_timer_eoi);
}

void CountingKeyboard() {
  ++g_key_irqs;
  inp(0x60);
  outp(0x20, 0x20);
}

// The game's handler: its own ticks at 1193181 / 238 Hz, and the system's clock chained
// each time 65536 input cycles have gone by, so the BIOS count keeps its 18.2 Hz.
constexpr uint16_t kGameDivisor = 238;
InterruptHandler g_old_timer = nullptr;
uint32_t g_bios_cycles = 0;           // input cycles since the system's handler last ran
std::vector<uint32_t> g_chained_at;   // game tick numbers at which the BIOS count moved

void GameTimer() {
  g_tick_times.push_back(Now());
  uint32_t before = M().bios.ticks();
  g_bios_cycles += kGameDivisor;
  if (g_bios_cycles >= 65536) {
    g_bios_cycles -= 65536;
    chain_intr(g_old_timer);
  } else {
    outp(0x20, 0x20);
  }
  if (M().bios.ticks() != before) {
    g_chained_at.push_back(static_cast<uint32_t>(g_tick_times.size()));
  }
}

class PitPicTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    g_tick_times.clear();
    g_timer_eoi = 0x20;
    g_key_irqs = 0;
  }
};

TEST_F(PitPicTest, ChannelZeroTicksEveryDivisorCyclesFromTheLoad) {
  struct Row {
    uint16_t written;    // count bytes sent to port 0x40
    Cycles period;       // cycles between ticks
    Cycles window;       // cycles of machine time after the load
    size_t ticks;        // ticks due in the window
  };
  const Row rows[] = {
      {238, 238, 238 * 1000, 1000},
      {238, 238, 10 * kPitHz, 50133},     // floor(10 x 1193181 / 238)
      {0, 65536, 65536 * 20, 20},         // 0 counts as 65536
      {0, 65536, 10 * kPitHz, 182},
      {1193, 1193, kPitHz, 1000},         // about 1 kHz
      {0xFFFF, 65535, 65535 * 20, 20},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "divisor " << r.written << ", window " << r.window);
    InstallMachine();
    g_tick_times.clear();
    setvect(8, &CountingTimer);
    ProgramTimer(r.written);
    const Cycles loaded = Now();  // the count runs from the write of its high byte
    ASSERT_TRUE(RunUntil(loaded + r.window + 1));
    size_t in_window = 0;
    for (Cycles t : g_tick_times) in_window += t <= loaded + r.window;
    EXPECT_EQ(in_window, r.ticks);
    // Exactly one period apart from the load on: no rounding, no drift.
    for (size_t k = 0; k < g_tick_times.size(); ++k) {
      ASSERT_EQ(g_tick_times[k], loaded + (k + 1) * r.period) << "tick " << k + 1;
    }
  }
}

TEST_F(PitPicTest, PowerOnTimerKeepsTheBiosClock) {
  struct Row {
    uint32_t start;      // BIOS ticks at power-on
    Cycles run;          // machine time to run
    uint32_t expected;   // biostime() then
  };
  const Row rows[] = {
      {1000, 65536 * 5, 1005},
      {1000, 10 * kPitHz, 1182},               // 18.2065 a second
      {pc::Bios::kTicksPerDay - 1, 65536, 0},  // midnight
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "start " << r.start << ", run " << r.run);
    pc::MachineConfig config;
    config.bios_ticks = r.start;
    InstallMachine(config);
    EXPECT_EQ(biostime(), r.start);
    ASSERT_TRUE(RunUntil(r.run));
    EXPECT_EQ(biostime(), r.expected);
  }
}

TEST_F(PitPicTest, ChainingKeepsTheBiosClockAtItsRate) {
  g_tick_times.clear();
  g_chained_at.clear();
  g_bios_cycles = 0;
  g_old_timer = getvect(8);
  setvect(8, &GameTimer);
  ProgramTimer(kGameDivisor);
  const uint32_t bios_start = biostime();
  const uint64_t eois_start = M().pic.eoi_count();
  // Ten seconds of game ticks.
  const size_t ticks = 10 * kPitHz / kGameDivisor;
  for (uint64_t n = 0; g_tick_times.size() < ticks; ++n) {
    ASSERT_LT(n, kHaltLimit) << "the timer stopped";
    Halt();
  }

  // The system's handler runs on game ticks ceil(65536 j / 238).
  const std::vector<uint32_t> first = {276, 551, 827, 1102, 1377, 1653, 1928};
  ASSERT_GE(g_chained_at.size(), first.size());
  g_chained_at.resize(first.size());
  EXPECT_EQ(g_chained_at, first);
  // Ten seconds give the BIOS count the ticks of the power-on rate.
  EXPECT_EQ(biostime() - bios_start, 10 * kPitHz / 65536);
  // Every tick ended in exactly one EOI, by the game's handler or the chained one.
  EXPECT_EQ(M().pic.eoi_count() - eois_start, g_tick_times.size());
  EXPECT_EQ(M().pic.in_service(), 0);
}

TEST_F(PitPicTest, EndOfInterruptGatesTheNextOne) {
  struct Row {
    uint8_t eoi;          // the timer handler's write to port 0x20, 0: none
    size_t timer_irqs;    // over 50 periods
    int key_irqs;         // the keyboard's two bytes of a tap, below the timer in priority
    uint8_t in_service;   // the in-service register afterwards
  };
  const Row rows[] = {
      {0x20, 50, 2, 0x00},  // non-specific EOI
      {0x60, 50, 2, 0x00},  // specific EOI of IRQ 0
      {0x61, 1, 0, 0x01},   // specific EOI of the wrong IRQ
      {0x00, 1, 0, 0x01},   // none: IRQ 0 stays in service and blocks itself and below
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "eoi 0x" << std::hex << int(r.eoi));
    InstallMachine();
    g_tick_times.clear();
    g_key_irqs = 0;
    g_timer_eoi = r.eoi;
    setvect(8, &CountingTimer);
    setvect(9, &CountingKeyboard);
    ProgramTimer(238);
    const Cycles loaded = Now();
    SpinUntil(loaded + 238);  // the first tick is in
    M().HostKey(0x1E, true);
    M().HostKey(0x1E, false);
    SpinUntil(loaded + 238 * 50);
    EXPECT_EQ(g_tick_times.size(), r.timer_irqs);
    EXPECT_EQ(g_key_irqs, r.key_irqs);
    EXPECT_EQ(M().pic.in_service(), r.in_service);
  }
}

TEST_F(PitPicTest, MaskRegisterHoldsBackAnIrqUntilUnmasked) {
  struct Row {
    uint8_t mask;                  // written to port 0x21
    size_t timer_masked;           // timer interrupts over 20 periods under the mask
    int keys_masked;               // keyboard interrupts for a tap under the mask
    size_t timer_after;            // once unmasked: the waiting tick arrives at once
    int keys_after;                // and the tap's bytes come in
  };
  const Row rows[] = {
      {0x00, 20, 2, 20, 2},
      {0x01, 0, 2, 1, 2},
      {0x02, 20, 0, 20, 2},
      {0x03, 0, 0, 1, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << int(r.mask));
    InstallMachine();
    g_tick_times.clear();
    g_key_irqs = 0;
    setvect(8, &CountingTimer);
    setvect(9, &CountingKeyboard);
    outp(0x21, r.mask);
    EXPECT_EQ(inp(0x21), r.mask);
    ProgramTimer(238);
    const Cycles loaded = Now();
    M().HostKey(0x1E, true);
    M().HostKey(0x1E, false);
    SpinUntil(loaded + 238 * 20);
    EXPECT_EQ(g_tick_times.size(), r.timer_masked);
    EXPECT_EQ(g_key_irqs, r.keys_masked);
    outp(0x21, 0x00);
    EXPECT_EQ(g_tick_times.size(), r.timer_after);
    SpinUntil(Now() + pc::MsToCycles(5));  // the tap's second byte follows its first
    EXPECT_EQ(g_key_irqs, r.keys_after);
  }
}

TEST_F(PitPicTest, LatchedCountHoldsWhileItIsRead) {
  setvect(8, &CountingTimer);
  ProgramTimer(238);
  const Cycles loaded = Now();
  SpinUntil(loaded + 99);
  outp(0x43, 0x00);  // latch channel 0 at loaded + 100
  SpinUntil(loaded + 200);
  // Mode 2 counts down from 238 by one a cycle; the latch keeps the value of its moment.
  uint8_t lo = inp(0x40), hi = inp(0x40);
  EXPECT_EQ(hi << 8 | lo, 238 - 100);
  // Unlatched, the next pair reads the live count.
  Cycles at = Now() + 1;
  lo = inp(0x40);
  hi = inp(0x40);
  EXPECT_EQ(lo, 238 - (at - loaded) % 238);
  EXPECT_EQ(hi, 0);
}

TEST_F(PitPicTest, ModesSixAndSevenCountAsTwoAndThree) {
  // 100 cycles into a count of 238: mode 2 has 138 left; mode 3 counts by two, twice a
  // period, so it reads (138 x 2) mod 238. The chip takes modes 6 and 7 as 2 and 3.
  struct Case {
    uint8_t control;  // channel 0, low byte then high byte, binary, this mode
    int mode;
    uint16_t count;   // what the latch reads 100 cycles after the load
  };
  const Case cases[] = {{0x34, 2, 138}, {0x36, 3, 38}, {0x3C, 6, 138}, {0x3E, 7, 38}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    outp(0x43, c.control);
    outp(0x40, 238);
    outp(0x40, 0);
    const Cycles loaded = Now();
    SpinUntil(loaded + 99);
    outp(0x43, 0x00);  // latch channel 0 at loaded + 100
    uint8_t lo = inp(0x40), hi = inp(0x40);
    EXPECT_EQ(hi << 8 | lo, c.count);
  }
}

}  // namespace
}  // namespace vumo_test
