// The machine's delivery of interrupts and its clock: safe points only, one handler to
// its end before the next, ticks lost while one waits, cli/sti, Halt's jumps to the next
// event on the virtual clock, a picture per retrace in mode 13h, the 8-bit bus, and on the
// real clock, a window's run ahead to each retrace and its wait until the host's lead.
// Depends on: tests/test_host.h, platform/dos.h, platform/machine.h. Owns: the records of
// its handlers (file-local).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "tests/test_host.h"

namespace vumo_test {
namespace {

using pc::Cycles;
using pc::kPitHz;
using pc::Vga;

// One handler entry or exit, in the order they happened.
struct Event {
  char what;       // 'T' timer entry, 't' timer exit, 'K' keyboard entry
  Cycles when;
  int depth;       // handlers running at that moment, this one included
  bool interrupts; // the interrupt flag inside
};
std::vector<Event> g_events;
int g_depth = 0;
int g_busy_first = 0;   // bus reads the first timer interrupt spends before its EOI
bool g_press_in_first = false;  // the first timer interrupt also presses a key
bool g_timer_eoi = true;

void Timer() {
  ++g_depth;
  g_events.push_back({'T', Now(), g_depth, M().interrupts()});
  const bool first = std::count_if(g_events.begin(), g_events.end(),
                                   [](const Event& e) { return e.what == 'T'; }) == 1;
  if (first) {
    if (g_press_in_first) M().HostKey(0x1E, true);
    for (int i = 0; i < g_busy_first; ++i) inp(0x61);
  }
  if (g_timer_eoi) outp(0x20, 0x20);
  g_events.push_back({'t', Now(), g_depth, M().interrupts()});
  --g_depth;
}

void Keyboard() {
  ++g_depth;
  g_events.push_back({'K', Now(), g_depth, M().interrupts()});
  inp(0x60);
  outp(0x20, 0x20);
  --g_depth;
}

size_t Count(char what) {
  auto is = [what](const Event& e) { return e.what == what; };
  return static_cast<size_t>(std::count_if(g_events.begin(), g_events.end(), is));
}

class MachineDeliveryTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    g_events.clear();
    g_depth = 0;
    g_busy_first = 0;
    g_press_in_first = false;
    g_timer_eoi = true;
  }
};

TEST_F(MachineDeliveryTest, InterruptsWaitForASafePoint) {
  setvect(8, &Timer);
  ProgramTimer(238);
  const Cycles loaded = Now();
  // Work the machine charges without a safe point: three ticks fall due meanwhile.
  M().clock.Advance(238 * 3 + 10);
  EXPECT_EQ(Count('T'), 0u);
  // The next platform call delivers. The PIC holds one request: the other two are lost.
  inp(0x61);
  EXPECT_EQ(Count('T'), 1u);
  EXPECT_EQ(M().lost_ticks(), 2u);
  EXPECT_GE(g_events.front().when, loaded + 238 * 3 + 10);
  // Then the timer keeps its schedule.
  SpinUntil(loaded + 238 * 6);
  EXPECT_EQ(Count('T'), 4u);
  EXPECT_EQ(g_events.back().when, loaded + 238 * 6 + 1);
}

TEST_F(MachineDeliveryTest, LongHandlerIsNotReenteredAndLosesTicks) {
  setvect(8, &Timer);
  setvect(9, &Keyboard);
  g_busy_first = 238 * 10;   // the first interrupt takes ten periods
  g_press_in_first = true;   // and a key goes down meanwhile
  ProgramTimer(238);
  const Cycles loaded = Now();
  ASSERT_TRUE(RunUntil(loaded + 238 * 20));

  // Ticks 2 to 11 fell during the first handler: one waits in the PIC, nine are lost.
  EXPECT_EQ(M().pit.ticks(), 20u);
  EXPECT_EQ(M().lost_ticks(), 9u);
  EXPECT_EQ(Count('T'), 11u);
  for (const Event& e : g_events) {
    EXPECT_EQ(e.depth, 1) << e.what << " at " << e.when;   // never nested
    EXPECT_FALSE(e.interrupts) << e.what << " at " << e.when;  // handlers run under cli
  }
  EXPECT_TRUE(M().interrupts());
  // The order: the long handler to its end, the waiting tick (IRQ 0 first), then the key.
  ASSERT_GE(g_events.size(), 5u);
  EXPECT_EQ(g_events[0].what, 'T');
  EXPECT_EQ(g_events[1].what, 't');
  EXPECT_EQ(g_events[1].when, loaded + 238 * 11 + 1);
  EXPECT_EQ(g_events[2].what, 'T');
  EXPECT_EQ(g_events[3].what, 't');
  EXPECT_EQ(g_events[4].what, 'K');
  EXPECT_EQ(Count('K'), 1u);
  // Then the timer is back on its schedule.
  EXPECT_EQ(g_events.back().what, 't');
  EXPECT_EQ(g_events[g_events.size() - 2].when, loaded + 238 * 20);
}

TEST_F(MachineDeliveryTest, DisableHoldsInterruptsUntilEnable) {
  setvect(8, &Timer);
  ProgramTimer(238);
  const Cycles loaded = Now();
  disable();
  EXPECT_FALSE(M().interrupts());
  SpinUntil(loaded + 238 * 5);
  EXPECT_EQ(Count('T'), 0u);
  EXPECT_EQ(M().lost_ticks(), 4u);  // the first of the five waits, the rest are lost
  enable();
  EXPECT_TRUE(M().interrupts());
  EXPECT_EQ(Count('T'), 1u);        // delivered by enable itself
  SpinUntil(loaded + 238 * 8);
  EXPECT_EQ(Count('T'), 4u);
}

TEST_F(MachineDeliveryTest, HaltJumpsToTheNextEvent) {
  // From power-on: retrace edges, a key pressed and released by the host, the BIOS tick.
  // A handler's bus cycles come on top of its event: two for the system's keyboard
  // handler (read port 0x60, EOI), one for its timer handler (EOI).
  const Cycles press = 40000, release = 45000;
  host().KeyAt(press, 0x1E, true);
  host().KeyAt(release, 0x1E, false);
  const Cycles retrace = Vga::kRetraceCycles;
  const std::vector<Cycles> expected = {
      Vga::FrameStart(1), Vga::FrameStart(1) + retrace,
      Vga::FrameStart(2), Vga::FrameStart(2) + retrace,
      press + 2,          release + 2,
      Vga::FrameStart(3), Vga::FrameStart(3) + retrace,
      65536 + 1,          Vga::FrameStart(4),
  };
  std::vector<Cycles> got;
  for (size_t i = 0; i < expected.size(); ++i) {
    Halt();
    got.push_back(Now());
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(M().halts(), expected.size());
  EXPECT_EQ(biostime(), 1u);
  EXPECT_EQ(getch(), 'a');
}

TEST_F(MachineDeliveryTest, HaltMovesOnWhileTheTimerIsBlocked) {
  // A timer request the PIC cannot deliver (masked, or its handler never acknowledged)
  // is no event: Halt has to go on to the next one, as retrace waits rely on.
  struct Row {
    const char* name;
    uint8_t mask;
    bool eoi;
  };
  const Row rows[] = {{"IRQ 0 masked", 0x01, true}, {"IRQ 0 not acknowledged", 0x00, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    InstallMachine();
    g_events.clear();
    g_timer_eoi = r.eoi;
    setvect(8, &Timer);
    outp(0x21, r.mask);
    ProgramTimer(238);
    SpinUntil(Now() + 238 * 3);  // a request waits behind the mask or the in-service bit
    const Cycles before = Now();
    Halt();
    EXPECT_GT(Now(), before) << "Halt left the clock where it was";
    EXPECT_LE(Now(), Vga::NextEdge(before));
  }
}

TEST_F(MachineDeliveryTest, PresentsOncePerRetraceInModeThirteenOnly) {
  struct Row {
    const char* name;
    int mode;
    bool by_halt;      // the main line halts; otherwise it polls a port on every bus cycle
    Cycles run;
    size_t presents;
  };
  const Row rows[] = {
      {"13h, halting", 0x13, true, kPitHz, 70},
      {"13h, polling", 0x13, false, pc::MsToCycles(100), 7},
      {"text mode", 3, true, kPitHz, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TestHost& h = InstallMachine();
    SetVideoMode(r.mode);
    EXPECT_EQ(h.modes, std::vector<int>{r.mode});
    if (r.by_halt) {
      ASSERT_TRUE(RunUntil(r.run));
    } else {
      SpinUntil(r.run);
    }
    // Every retrace begun so far, and no other, was presented.
    ASSERT_EQ(h.present_times.size(), r.mode == 0x13 ? Vga::FrameAt(Now()) : 0);
    size_t in_run = 0;
    for (Cycles t : h.present_times) in_run += t <= r.run;
    EXPECT_EQ(in_run, r.presents);
    for (size_t i = 0; i < h.present_times.size(); ++i) {
      // At the retrace's first cycle when halting; within the poll's bus cycle otherwise.
      const Cycles start = Vga::FrameStart(i + 1);
      EXPECT_GE(h.present_times[i], start);
      EXPECT_LE(h.present_times[i], start + (r.by_halt ? 0 : 1));
    }
  }
}

TEST_F(MachineDeliveryTest, TextModeStopsThePictures) {
  SetVideoMode(0x13);
  ASSERT_TRUE(RunUntil(pc::MsToCycles(100)));
  const size_t shown = host().present_times.size();
  EXPECT_EQ(shown, 7u);
  SetVideoMode(3);
  ASSERT_TRUE(RunUntil(pc::MsToCycles(200)));
  EXPECT_EQ(host().present_times.size(), shown);
  EXPECT_EQ(host().modes, (std::vector<int>{0x13, 3}));
}

TEST_F(MachineDeliveryTest, BusIsEightBitsWideAndCostsACycleAnAccess) {
  // outpw: the low byte to the port, the high byte to the port above it.
  Cycles t = Now();
  outpw(0x3C8, 0x2A05);              // DAC write index 5, then red 0x2A
  EXPECT_EQ(Now() - t, 2u);
  outp(0x3C9, 0x15);
  outp(0x3C9, 0x3F);
  const auto& dac = M().vga.dac();
  EXPECT_EQ(dac[5 * 3], 0x2A);
  EXPECT_EQ(dac[5 * 3 + 1], 0x15);
  EXPECT_EQ(dac[5 * 3 + 2], 0x3F);
  // inpw: the low byte from the port, the high byte from the port above it.
  outp(0x3C7, 5);
  t = Now();
  EXPECT_EQ(inpw(0x3C8), 0x2A06);    // write index 6, then entry 5's red
  EXPECT_EQ(Now() - t, 2u);
  // Ports with nothing behind them float high and still take their bus cycle.
  for (uint16_t port : {0x300, 0x378, 0x240, 0x22B}) {
    t = Now();
    EXPECT_EQ(inp(port), 0xFF) << std::hex << port;
    EXPECT_EQ(Now() - t, 1u);
    outp(port, 0x00);
  }
}

// A window's front end on the real clock: the machine runs ahead to each retrace and the
// host sleeps until its lead before the retrace is due, recording each wait.
class AheadHost : public TestHost {
 public:
  explicit AheadHost(Cycles lead) : lead_(lead) {}
  bool real_clock() const override { return true; }
  bool runs_ahead_to_retrace() const override { return true; }
  Cycles retrace_lead() const override { return lead_; }
  void WaitUntil(pc::Machine& m, Cycles t) override {
    waits.push_back({m.clock.now(), t});
    std::this_thread::sleep_until(m.clock.RealAt(t));
  }
  struct Wait {
    Cycles now, until;
  };
  std::vector<Wait> waits;

 private:
  Cycles lead_;
};

TEST(MachineRunsAhead, WaitsAtEachRetraceUntilTheHostsLeadBeforeIt) {
  // Leads shorter than a retrace (14.3 ms) and longer: the machine stops at a retrace's
  // start and the host sleeps until the lead before it (how many retraces that is depends
  // on how punctually the host wakes).
  for (Cycles lead : {pc::MsToCycles(4), pc::MsToCycles(10), pc::MsToCycles(20)}) {
    SCOPED_TRACE(testing::Message() << "lead " << lead << " cycles");
    auto owned = std::make_unique<AheadHost>(lead);
    AheadHost& host = *owned;
    pc::Machine::Replace(std::make_unique<pc::Machine>(pc::MachineConfig{}, std::move(owned)));
    SetVideoMode(0x13);
    const Cycles from = Now();
    ASSERT_TRUE(RunUntil(from + Vga::FrameStart(8)));
    SetVideoMode(3);
    ASSERT_FALSE(host.waits.empty());
    for (size_t i = 0; i < host.waits.size(); ++i) {
      const AheadHost::Wait& w = host.waits[i];
      EXPECT_EQ(w.now, Vga::FrameStart(Vga::FrameAt(w.now))) << "wait " << i << " at a retrace's start";
      EXPECT_EQ(w.until, w.now - lead) << "wait " << i;
    }
    pc::Machine::Replace(nullptr);
  }
}

}  // namespace
}  // namespace vumo_test
