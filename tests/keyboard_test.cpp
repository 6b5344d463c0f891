// The keyboard as the game's handler on vector 9 sees it (set-1 bytes on port 0x60, one
// IRQ 1 each, the keyboard's own typematic repeat), and the BIOS keyboard buffer that
// kbhit/getch read while the system's handler is in place.
// Depends on: tests/test_host.h, platform/dos.h, platform/machine.h. Owns: the record of
// its keyboard handler (file-local).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_host.h"

namespace vumo_test {
namespace {

using pc::Cycles;
using pc::KeyCode;
using pc::kExtended;
using pc::MsToCycles;

constexpr KeyCode kA = 0x1E, kB = 0x30, kC = 0x2E, kX = 0x2D, k1 = 0x02, k0 = 0x0B;
constexpr KeyCode kEsc = 0x01, kEnter = 0x1C, kSpace = 0x39, kF1 = 0x3B, kF10 = 0x44;
constexpr KeyCode kLShift = 0x2A, kRShift = 0x36, kCtrl = 0x1D, kAlt = 0x38, kCaps = 0x3A;
constexpr KeyCode kKeypad8 = 0x48, kUp = kExtended | 0x48, kDelete = kExtended | 0x53;
constexpr KeyCode kRCtrl = kExtended | 0x1D, kKeypadEnter = kExtended | 0x1C;

// What the game's keyboard handler saw: each byte, when, and whether a second read of
// port 0x60 inside the same interrupt gave the same byte.
struct Seen {
  uint8_t byte;
  Cycles when;
};
std::vector<Seen> g_seen;
bool g_latch_held = true;   // false once a second read differed
bool g_read_data = true;    // false: the handler acknowledges without reading port 0x60
int g_irqs = 0;

void GameKeyboard() {
  ++g_irqs;
  const Cycles entered = Now();
  if (g_read_data) {
    uint8_t b = inp(0x60);
    if (inp(0x60) != b) g_latch_held = false;
    g_seen.push_back({b, entered});
  }
  outp(0x20, 0x20);
}

std::vector<uint8_t> Bytes() {
  std::vector<uint8_t> v;
  for (const Seen& s : g_seen) v.push_back(s.byte);
  return v;
}

class KeyboardTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    g_seen.clear();
    g_latch_held = true;
    g_read_data = true;
    g_irqs = 0;
    setvect(9, &GameKeyboard);
  }
  // A key change now, then time for its bytes to come in (about 1 ms each).
  static void Key(KeyCode key, bool down) {
    M().HostKey(key, down);
    RunUntil(Now() + MsToCycles(10));
  }
};

// Whose handler is on the keyboard's vector, as the front ends ask it: the system's from
// power-on, the game's while it is installed, the system's again once it is put back.
class KeyboardOwnerTest : public MachineTest {};

TEST_F(KeyboardOwnerTest, TheMachineSaysWhileTheGamesHandlerIsInPlace) {
  const InterruptHandler system = getvect(9), timer = getvect(8);
  EXPECT_FALSE(M().game_keyboard());
  setvect(8, &GameKeyboard);  // another vector: still the system's keyboard
  EXPECT_FALSE(M().game_keyboard());
  setvect(8, timer);
  setvect(9, &GameKeyboard);
  EXPECT_TRUE(M().game_keyboard());
  setvect(9, system);
  EXPECT_FALSE(M().game_keyboard());
}

TEST_F(KeyboardTest, KeysSendTheirSetOneBytes) {
  struct Row {
    const char* name;
    KeyCode key;
    std::vector<uint8_t> press, release;
  };
  const Row rows[] = {
      {"A", kA, {0x1E}, {0x9E}},
      {"Esc", kEsc, {0x01}, {0x81}},
      {"left Shift", kLShift, {0x2A}, {0xAA}},
      {"keypad 8", kKeypad8, {0x48}, {0xC8}},
      {"grey Up", kUp, {0xE0, 0x48}, {0xE0, 0xC8}},
      {"right Ctrl", kRCtrl, {0xE0, 0x1D}, {0xE0, 0x9D}},
      {"keypad Enter", kKeypadEnter, {0xE0, 0x1C}, {0xE0, 0x9C}},
      {"Pause", pc::kPauseKey, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
      {"Print Screen", pc::kPrintScreenKey, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    g_seen.clear();
    g_irqs = 0;
    Key(r.key, true);
    EXPECT_EQ(Bytes(), r.press);
    g_seen.clear();
    Key(r.key, false);
    EXPECT_EQ(Bytes(), r.release);
    EXPECT_EQ(static_cast<size_t>(g_irqs), r.press.size() + r.release.size());  // one IRQ 1 a byte
    EXPECT_TRUE(g_latch_held);
    EXPECT_FALSE(M().kbc.Held(r.key));
  }
}

TEST_F(KeyboardTest, EachByteStaysLatchedUntilTheNextArrives) {
  g_read_data = false;
  Key(kUp, true);  // two bytes: E0 48
  EXPECT_EQ(g_irqs, 1);
  EXPECT_EQ(inp(0x64) & 1, 1);  // output buffer full
  EXPECT_EQ(g_irqs, 1);         // the second byte waits behind the unread first
  // The main line reads the first byte; it stays in port 0x60 until the second comes in
  // from the keyboard, about a millisecond later, with its own IRQ 1.
  const Cycles read_at = Now() + 1;
  EXPECT_EQ(inp(0x60), 0xE0);
  EXPECT_EQ(inp(0x64) & 1, 0);
  SpinUntil(read_at + pc::Kbc::kByteCycles - 1);
  EXPECT_EQ(g_irqs, 1);
  EXPECT_EQ(inp(0x60), 0xE0);
  EXPECT_EQ(g_irqs, 2);
  EXPECT_EQ(inp(0x60), 0x48);
  RunUntil(Now() + MsToCycles(10));
  EXPECT_EQ(inp(0x60), 0x48);  // nothing new came
  EXPECT_EQ(g_irqs, 2);
}

TEST_F(KeyboardTest, KeyboardHoldsThirtyTwoBytesWhileNobodyReads) {
  outp(0x21, 0x02);  // keyboard masked: bytes pile up in the keyboard
  const KeyCode grey[] = {kExtended | 0x47, kExtended | 0x48, kExtended | 0x49, kExtended | 0x4B,
                          kExtended | 0x4D, kExtended | 0x4F, kExtended | 0x50, kExtended | 0x51,
                          kExtended | 0x52, kExtended | 0x53};
  for (KeyCode k : grey) M().HostKey(k, true);
  for (KeyCode k : grey) M().HostKey(k, false);
  // 40 bytes sent with no safe point between them: 32 queue, 8 are lost.
  EXPECT_EQ(M().kbc.dropped(), 8u);
  outp(0x21, 0x00);
  RunUntil(Now() + MsToCycles(100));
  EXPECT_EQ(g_seen.size(), static_cast<size_t>(pc::Kbc::kQueueSize));
  EXPECT_EQ(Bytes()[0], 0xE0);
  EXPECT_EQ(Bytes()[1], 0x47);
}

// Typematic repeats of a key held for `held` cycles: the first after kRepeatDelay, then
// one every kRepeatPeriod, while the key is still down.
uint64_t Repeats(Cycles held) {
  if (held <= pc::Kbc::kRepeatDelay) return 0;
  return 1 + (held - pc::Kbc::kRepeatDelay - 1) / pc::Kbc::kRepeatPeriod;
}

TEST_F(KeyboardTest, HeldKeyRepeatsAfterHalfASecondAtThirtyASecond) {
  struct Row {
    uint64_t held_ms;
    uint64_t repeats;   // about 1 + (held - 500 ms) / 33.3 ms
  };
  const Row rows[] = {{400, 0}, {600, 4}, {1000, 16}, {2000, 46}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "held " << r.held_ms << " ms");
    TestHost& h = InstallMachine();
    setvect(9, &GameKeyboard);
    g_seen.clear();
    const Cycles down = 1000, up = down + MsToCycles(r.held_ms);
    h.KeyAt(down, kA, true);
    h.KeyAt(up, kA, false);
    ASSERT_TRUE(RunUntil(up + MsToCycles(1000)));  // a second after the release: nothing more
    ASSERT_EQ(Repeats(up - down), r.repeats);
    std::vector<uint8_t> expected(1 + r.repeats, 0x1E);
    expected.push_back(0x9E);
    EXPECT_EQ(Bytes(), expected);
    // The make at the press, the repeats exactly on their schedule.
    ASSERT_EQ(g_seen.size(), expected.size());
    EXPECT_EQ(g_seen[0].when, down);
    for (uint64_t k = 0; k < r.repeats; ++k) {
      EXPECT_EQ(g_seen[1 + k].when, down + pc::Kbc::kRepeatDelay + k * pc::Kbc::kRepeatPeriod);
    }
    // The break, unless the last repeat's byte is still on its way.
    EXPECT_GE(g_seen.back().when, up);
    EXPECT_LE(g_seen.back().when, up + pc::Kbc::kByteCycles);
  }
}

TEST_F(KeyboardTest, HostRepeatsAreIgnored) {
  const Cycles down = 1000, up = down + MsToCycles(2000);
  host().KeyAt(down, kA, true);
  // The host's own repeats of the held key.
  for (uint64_t ms : {100, 700, 1500}) host().KeyAt(down + MsToCycles(ms), kA, true);
  host().KeyAt(up, kA, false);
  ASSERT_TRUE(RunUntil(up + MsToCycles(500)));
  std::vector<uint8_t> expected(1 + Repeats(up - down), 0x1E);
  expected.push_back(0x9E);
  EXPECT_EQ(Bytes(), expected);
  EXPECT_EQ(g_seen[1].when, down + pc::Kbc::kRepeatDelay);
}

TEST_F(KeyboardTest, NewestKeyTakesTheRepeatAndItsReleaseEndsIt) {
  // A down at 0 s, B down at 1 s, B up at 2 s, A up at 3 s.
  const Cycles t0 = 1000, second = MsToCycles(1000);
  host().KeyAt(t0, kA, true);
  host().KeyAt(t0 + second, kB, true);
  host().KeyAt(t0 + 2 * second, kB, false);
  host().KeyAt(t0 + 3 * second, kA, false);
  ASSERT_TRUE(RunUntil(t0 + 4 * second));
  std::vector<uint8_t> expected(1 + Repeats(second), 0x1E);   // A until B goes down
  expected.insert(expected.end(), 1 + Repeats(second), 0x30); // B until its release
  expected.push_back(0xB0);
  expected.push_back(0x9E);                                   // A held on, silent
  EXPECT_EQ(Bytes(), expected);
}

TEST_F(KeyboardTest, ReleasingAnotherKeyKeepsTheRepeatGoing) {
  // A down at 0 s, B down at 1 s, A up at 2 s, B up at 3 s: B repeats on through A's release.
  const Cycles t0 = 1000, second = MsToCycles(1000);
  host().KeyAt(t0, kA, true);
  host().KeyAt(t0 + second, kB, true);
  host().KeyAt(t0 + 2 * second, kA, false);
  host().KeyAt(t0 + 3 * second, kB, false);
  ASSERT_TRUE(RunUntil(t0 + 4 * second));
  std::vector<uint8_t> expected(1 + Repeats(second), 0x1E);                 // A until B goes down
  expected.insert(expected.end(), 1 + Repeats(second), 0x30);               // B until A goes up
  expected.push_back(0x9E);
  expected.insert(expected.end(), Repeats(2 * second) - Repeats(second), 0x30);  // B still
  expected.push_back(0xB0);
  EXPECT_EQ(Bytes(), expected);
}

// The BIOS buffer behind kbhit/getch, filled by the system's handler on vector 9.
class BiosKeyBufferTest : public MachineTest {
 protected:
  using Step = std::pair<KeyCode, bool>;  // key, down
  static std::vector<int> TypeAndRead(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      M().HostKey(s.first, s.second);
      RunUntil(Now() + MsToCycles(10));
    }
    std::vector<int> got;
    while (kbhit()) got.push_back(getch());
    return got;
  }
  static std::vector<Step> Tap(KeyCode k) { return {{k, true}, {k, false}}; }
  static std::vector<Step> With(KeyCode mod, KeyCode k) {
    return {{mod, true}, {k, true}, {k, false}, {mod, false}};
  }
};

TEST_F(BiosKeyBufferTest, KeysGiveTheCodesOfGetch) {
  using S = std::vector<Step>;
  auto cat = [](S a, const S& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Row {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> codes;
  };
  const Row rows[] = {
      {"letter", Tap(kA), {'a'}},
      {"Shift+letter", With(kLShift, kA), {'A'}},
      {"right Shift+letter", With(kRShift, kB), {'B'}},
      {"digits", cat(Tap(k1), Tap(k0)), {'1', '0'}},
      {"Shift+digit", With(kLShift, k1), {'!'}},
      {"Space", Tap(kSpace), {' '}},
      {"Enter", Tap(kEnter), {13}},
      {"keypad Enter", Tap(kKeypadEnter), {13}},
      {"Esc", Tap(kEsc), {27}},
      {"F1", Tap(kF1), {0, 0x3B}},
      {"F10", Tap(kF10), {0, 0x44}},
      {"grey Up", Tap(kUp), {0xE0, 0x48}},
      {"grey Delete", Tap(kDelete), {0xE0, 0x53}},
      {"keypad 8, Num Lock off", Tap(kKeypad8), {0, 0x48}},
      {"modifiers alone", cat(cat(Tap(kLShift), Tap(kCtrl)), cat(Tap(kAlt), Tap(kRShift))), {}},
      {"Caps Lock alone", Tap(kCaps), {}},
      {"Caps Lock then letter", cat(Tap(kCaps), Tap(kA)), {'A'}},
      {"Caps Lock, Shift+letter", cat(Tap(kCaps), With(kLShift, kA)), {'a'}},
      {"Caps Lock twice", cat(cat(Tap(kCaps), Tap(kCaps)), Tap(kA)), {'a'}},
      {"Caps Lock leaves digits", cat(Tap(kCaps), Tap(k1)), {'1'}},
      {"Ctrl+C", With(kCtrl, kC), {3}},
      {"Alt+X", With(kAlt, kX), {0, 0x2D}},
      {"Pause", Tap(pc::kPauseKey), {}},
      {"Print Screen", Tap(pc::kPrintScreenKey), {}},
      {"Print Screen leaves no Shift behind", cat(Tap(pc::kPrintScreenKey), Tap(kA)), {'a'}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    InstallMachine();
    EXPECT_EQ(kbhit(), 0);
    EXPECT_EQ(TypeAndRead(r.steps), r.codes);
  }
}

TEST_F(BiosKeyBufferTest, FullBufferDropsFurtherKeys) {
  std::vector<Step> steps;
  for (int i = 0; i < 20; ++i) {
    steps.push_back({kA, true});
    steps.push_back({kA, false});
  }
  steps.push_back({kB, true});
  steps.push_back({kB, false});
  // The ring holds 16 words and keeps one empty: 15 keys fit, the rest are lost.
  EXPECT_EQ(TypeAndRead(steps), std::vector<int>(pc::Bios::kKeyBufferSize - 1, 'a'));
  // Room again: keys are taken once more.
  EXPECT_EQ(TypeAndRead(Tap(kB)), std::vector<int>{'b'});
}

TEST_F(BiosKeyBufferTest, GetchHaltsUntilAKeyArrives) {
  const Cycles at = MsToCycles(750);
  host().TapAt(at, kEsc, MsToCycles(50));
  EXPECT_EQ(kbhit(), 0);
  EXPECT_EQ(getch(), 27);
  EXPECT_GE(Now(), at);
  EXPECT_LT(Now(), at + MsToCycles(1));
}

}  // namespace
}  // namespace vumo_test
