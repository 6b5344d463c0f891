// The game's keyboard handler (its key table, the 0xE0 prefix, installing and removing it)
// and its timer (the divisor it loads, the tick rate, the system's handler chained at
// 18.2 a second, the way back to the system's rate, the random seed), driven through the
// machine's keyboard controller and timer chip.
// Depends on: tests/game_fixture.h, input/keyboard.h, input/timer.h, platform/machine.h.
// Owns: the records of its observing handlers (file-local).
#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "tests/game_fixture.h"

namespace vumo_test {
namespace {

using pc::KeyCode;
using pc::MsToCycles;

constexpr KeyCode kA = 0x1E, kZ = 0x2C, kKeypad8 = 0x48, kUp = pc::kExtended | 0x48;

class GameKeyboard : public GameTest {
 protected:
  // A key change, then time for its bytes to come in (about 1 ms each, no repeat yet).
  static void Key(KeyCode key, bool down) {
    M().HostKey(key, down);
    RunUntil(Now() + MsToCycles(10));
  }
  // The key table apart from the entries named: all 0.
  static void ExpectTable(const std::map<int, int>& held) {
    for (int code = 0; code < kKeyCodes; ++code) {
      auto it = held.find(code);
      EXPECT_EQ(keys[code], it == held.end() ? 0 : it->second) << "keys[" << code << "]";
    }
  }
};

TEST_F(GameKeyboard, KeysReadOneWhileHeld) {
  struct Event {
    KeyCode key;
    bool down;
  };
  struct Row {
    const char* name;
    std::vector<Event> events;
    std::map<int, int> held;  // key table entries that read 1
    int key_pressed;
  };
  const Row rows[] = {
      {"A and Up together", {{kA, true}, {kUp, true}}, {{30, 1}, {72, 1}}, 1},
      {"A down, Z down, A up", {{kA, true}, {kZ, true}, {kA, false}}, {{44, 1}}, 0},
      {"grey Up down and up", {{kUp, true}, {kUp, false}}, {}, 0},
      {"keypad 8 lands where grey Up does", {{kKeypad8, true}}, {{72, 1}}, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    KillKbd();
    M().HostReleaseAll();
    RunUntil(Now() + MsToCycles(20));
    InitKbd();
    for (const Event& e : r.events) Key(e.key, e.down);
    ExpectTable(r.held);
    EXPECT_EQ(KeyPressed, r.key_pressed);
  }
}

// What the key table held after each interrupt of the game's handler.
struct AfterIrq {
  int key_pressed, prefix, up;  // KeyPressed, keys[0x60], keys[72]
  bool operator==(const AfterIrq& o) const {
    return key_pressed == o.key_pressed && prefix == o.prefix && up == o.up;
  }
};
std::vector<AfterIrq> g_after;

void ObservedKbd() {
  Kbd_Rtn();
  g_after.push_back({KeyPressed, keys[0x60], keys[72]});
}

std::ostream& operator<<(std::ostream& os, const AfterIrq& a) {
  return os << "{KeyPressed " << a.key_pressed << ", keys[0x60] " << a.prefix << ", keys[72] " << a.up << "}";
}

TEST_F(GameKeyboard, TheExtendedPrefixReadsAsCode0x60GoingUp) {
  InitKbd();
  Key(kA, true);               // KeyPressed is 1 before the grey key
  keys[0x60] = 1;              // so that the prefix's release of code 0x60 shows
  g_after.clear();
  setvect(9, &ObservedKbd);    // the game's handler, watched
  Key(kUp, true);
  Key(kUp, false);
  const std::vector<AfterIrq> want = {
      {0, 0, 0},  // 0xE0: code 0x60 up, KeyPressed 0 between
      {1, 0, 1},  // 0x48
      {0, 0, 1},  // 0xE0
      {0, 0, 0},  // 0xC8
  };
  EXPECT_EQ(g_after, want);
  EXPECT_EQ(keys[30], 1);
}

TEST_F(GameKeyboard, AKeyHeldAcrossInitKbdReadsUpUntilPressedAgain) {
  InitKbd();
  Key(kA, true);
  ASSERT_EQ(keys[30], 1);
  KillKbd();                   // the match ends with A still held
  InitKbd();                   // and the next begins
  EXPECT_EQ(keys[30], 0);
  RunUntil(Now() + MsToCycles(200));  // before the keyboard's first repeat
  EXPECT_EQ(keys[30], 0);
  Key(kA, false);
  Key(kA, true);
  EXPECT_EQ(keys[30], 1);
}

TEST_F(GameKeyboard, InstallingStrictlyAlternatesWithRemoving) {
  const InterruptHandler system = getvect(9);
  InitKbd();
  InitKbd();
  EXPECT_EQ(getvect(9), &Kbd_Rtn);
  EXPECT_EQ(OldInt0x9, system);
  KillKbd();
  EXPECT_EQ(getvect(9), system);
  KillKbd();
  EXPECT_EQ(getvect(9), system);
  // The system's handler has the keys again: they reach the BIOS buffer, not the table.
  Key(kA, true);
  EXPECT_EQ(keys[30], 0);
  ASSERT_EQ(kbhit(), 1);  // getch would wait for ever without it
  EXPECT_EQ(getch(), 'a');
}

TEST_F(GameKeyboard, WaitKbdReleaseReturnsWhenAnyKeyGoesUp) {
  InitKbd();
  Key(kA, true);
  Key(kZ, true);
  const pc::Cycles release = Now() + MsToCycles(50);
  host().KeyAt(release, kZ, false);
  WaitKbdRelease();
  EXPECT_GE(Now(), release);
  EXPECT_LE(Now(), release + MsToCycles(5));  // the release's one byte, about 1 ms
  EXPECT_EQ(keys[30], 1);
  EXPECT_EQ(keys[44], 0);
}

// ---- The timer ---------------------------------------------------------------------------

std::vector<int32_t> g_chained_at;  // GameCounter each time the previous handler ran

void CountingSystemHandler() {
  g_chained_at.push_back(static_cast<int32_t>(GameCounter));
  outp(0x20, 0x20);  // chained to, it acknowledges the interrupt itself
}

class GameTimer : public GameTest {};

TEST_F(GameTimer, InitTimerLoadsTheDivisorOfItsRate) {
  struct Row {
    unsigned short freq;
    int32_t divisor;
  };
  const Row rows[] = {
      {5000, 238},  // the game's rate: 0x34, then 0xEE, 0x00
      {1000, 1193},
      {0, 65536},   // no division by 0: the slowest rate
  };
  const InterruptHandler system = getvect(8);
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.freq << " Hz");
    InitTimer(&Timer_Rtn, r.freq);
    EXPECT_EQ(Int0x8Counter, r.divisor);
    EXPECT_EQ(M().pit.Divisor(0), static_cast<uint32_t>(r.divisor));
    EXPECT_EQ(getvect(8), &Timer_Rtn);
    EXPECT_EQ(OldInt0x8, system);  // a second InitTimer keeps the system's handler
    // Ticks fall every divisor cycles from the count's load.
    const pc::Cycles loaded = Now();
    const int32_t start = GameCounter;
    ASSERT_TRUE(WaitTicks(3));
    EXPECT_EQ(GameCounter - start, 3);
    EXPECT_GE(Now() - loaded, 3u * r.divisor);
    EXPECT_LT(Now() - loaded, 3u * r.divisor + kTick);
  }
  KillTimer();
  EXPECT_EQ(getvect(8), system);
}

TEST_F(GameTimer, AHundredTicksTakeTheirMachineTime) {
  InitTimer(&Timer_Rtn, kGameTimerHz);
  const pc::Cycles loaded = Now();
  while (GameCounter < 100) Halt();
  EXPECT_EQ(GameCounter, 100);
  EXPECT_EQ(GlobalCounter, 100);
  EXPECT_GE(Now() - loaded, 23800u);
  EXPECT_LT(Now() - loaded, 23800u + kTick);
}

TEST_F(GameTimer, TheSystemsHandlerStillRunsAt18Point2ASecond) {
  g_chained_at.clear();
  setvect(8, &CountingSystemHandler);  // becomes OldInt0x8
  InitTimer(&Timer_Rtn, kGameTimerHz);
  ASSERT_TRUE(WaitTicks(1400));
  // 65536 / 238 = 275.36 ticks apart, carried exactly: 276, 551, then 827 (826 x 238 is
  // 20 cycles short of three system ticks).
  const std::vector<int32_t> want = {276, 551, 827, 1102, 1377};
  EXPECT_EQ(g_chained_at, want);
}

TEST_F(GameTimer, KillTimerPutsTheSystemsRateAndHandlerBack) {
  const InterruptHandler system = getvect(8);
  InitTimer(&Timer_Rtn, kGameTimerHz);
  InitTimer(&Timer_Rtn, 1000);
  KillTimer();
  EXPECT_EQ(M().pit.Divisor(0), 65536u);
  EXPECT_EQ(getvect(8), system);
  const uint32_t before = biostime();
  RunUntil(Now() + 3 * 65536 + 100);
  EXPECT_EQ(biostime(), before + 3);
}

TEST_F(GameTimer, RandomizeSeedsFromTheBiosTicksLow16Bits) {
  auto sequence = [](uint32_t bios_ticks) {
    pc::MachineConfig config;
    config.bios_ticks = bios_ticks;
    InstallMachine(config);
    Randomize();
    std::vector<int> v;
    for (int i = 0; i < 8; ++i) v.push_back(rand());
    return v;
  };
  const std::vector<int> a = sequence(0x12345), same_low = sequence(0x02345), other = sequence(0x12346);
  srand(0x2345);
  std::vector<int> seeded;
  for (int i = 0; i < 8; ++i) seeded.push_back(rand());
  EXPECT_EQ(a, seeded);
  EXPECT_EQ(a, same_low);
  EXPECT_NE(a, other);
}

}  // namespace
}  // namespace vumo_test
