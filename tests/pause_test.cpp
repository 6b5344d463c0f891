// Pause and cancel, with the keyboard driven through the machine: the dimming one retrace a
// step, the texts over the dimmed screen, the waits for keys, the way back to the palette,
// and P in a frame's key check. A keyboard handler of the test's own, around the game's,
// takes a picture of the palette and the screen at the first key press (the fixture's
// SpyKbd); a timer handler of its own samples the palette while the game dims it.
// Depends on: tests/game_fixture.h, game/pause.h, game/paddle.h, game/state.h,
// screen/fonts.h, platform/machine.h. Owns: the record of its observing timer handler
// (file-local).
#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "game/paddle.h"
#include "game/pause.h"
#include "game/state.h"
#include "screen/fonts.h"
#include "tests/game_fixture.h"

namespace vumo_test {
namespace {

using pc::Cycles;
using pc::KeyCode;
using pc::MsToCycles;

constexpr KeyCode kP = 0x19, kY = 0x15, kN = 0x31, kA = 0x1E, kSpace = 0x39;
constexpr int kProbe = 63;  // a palette entry whose red starts at 63

using Dac = std::array<uint8_t, kPaletteBytes>;

// The palette the tests start from: every entry different, components from 0 to 63.
uint8_t Start(int entry, int component) { return static_cast<uint8_t>((entry * (1 + 4 * component)) % 64); }

// The probe entry's red each time it changed, with the retrace it changed in.
std::vector<std::pair<uint64_t, int>> g_red;

void Sampler() {
  const int red = M().vga.dac()[3 * kProbe];
  if (g_red.empty() || g_red.back().second != red) g_red.push_back({pc::Vga::FrameAt(Now()), red});
  outp(0x20, 0x20);
}

class PauseTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    BuildFont(&StdFont, 5, 7);
    BuildFont(&TinyFont, 3, 5);
    InitKbd();
    setvect(9, &SpyKbd);  // the game's handler, watched; KillKbd still puts the system's back
    InitTimer(&Sampler, 1000);
    Prepare();
  }
  void TearDown() override {
    FreeSpriteList(StdFont.head);
    FreeSpriteList(TinyFont.head);
    StdFont = SolidFont{};
    TinyFont = SolidFont{};
    GameTest::TearDown();
  }

  // The palette and the screen of a match, no key held, nothing seen yet.
  static void Prepare() {
    for (int n = 0; n < 256; ++n)
      SetPal(static_cast<char>(n), static_cast<char>(Start(n, 0)), static_cast<char>(Start(n, 1)),
             static_cast<char>(Start(n, 2)));
    std::memset(SegA000, 0, kFrameBytes);
    GameOver = False;
    g_capture = KeyPressCapture{};
    g_red.clear();
  }

  // The screen with the two texts, centred, in colour 235 over black.
  static std::vector<char> Texts(const char* title, int title_x, const char* hint, int hint_x) {
    std::vector<char> pic(kFrameBytes, 0);
    OutSolidText(title_x, 80, title, &StdFont, static_cast<char>(235), pic.data());
    OutSolidText(hint_x, 90, hint, &TinyFont, static_cast<char>(235), pic.data());
    return pic;
  }
  static ::testing::AssertionResult ScreenIs(const std::vector<char>& got, const std::vector<char>& want) {
    return SameBytes(0, kFrameBytes, [&](long i) { return uint8_t(got[static_cast<size_t>(i)]); },
                     [&](long i) { return uint8_t(want[static_cast<size_t>(i)]); });
  }
  // The palette dimmed by steps, entry 235 white for the texts.
  static ::testing::AssertionResult DimmedBy(const Dac& dac, int steps) {
    for (int n = 0; n < 256; ++n)
      for (int c = 0; c < 3; ++c) {
        const int want = n == 235 ? 63 : std::max(0, Start(n, c) - steps);
        if (dac[3 * n + c] != want)
          return ::testing::AssertionFailure() << "entry " << n << " component " << c << " is "
                                               << int(dac[3 * n + c]) << ", not " << want;
      }
    return ::testing::AssertionSuccess();
  }
  // Entries 0 to 254 as they were before the pause or the question.
  static ::testing::AssertionResult Restored() {
    const Dac& dac = M().vga.dac();
    for (int n = 0; n < 255; ++n)
      for (int c = 0; c < 3; ++c)
        if (dac[3 * n + c] != Start(n, c))
          return ::testing::AssertionFailure() << "entry " << n << " component " << c << " is "
                                               << int(dac[3 * n + c]) << ", not " << int(Start(n, c));
    return ::testing::AssertionSuccess();
  }
  // The probe went down one unit at a time, each step in a retrace of its own, all of them
  // after the retrace `after`.
  static ::testing::AssertionResult DimmedOneRetraceApart(int steps, int64_t after) {
    if (g_red.size() < static_cast<size_t>(steps) + 1) return ::testing::AssertionFailure() << "too few changes";
    for (int s = 1; s <= steps; ++s) {
      if (g_red[s].second != 63 - s)
        return ::testing::AssertionFailure() << "change " << s << " went to " << g_red[s].second;
      if (static_cast<int64_t>(g_red[s].first) <= (s == 1 ? after : static_cast<int64_t>(g_red[s - 1].first)))
        return ::testing::AssertionFailure() << "change " << s << " in retrace " << g_red[s].first;
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_F(PauseTest, PauseDimsShowsItsTextsAndFadesBackOnAnyKey) {
  const int64_t start = static_cast<int64_t>(pc::Vga::FrameAt(Now()));
  const Cycles press = Now() + MsToCycles(400);
  host().TapAt(press, kSpace, MsToCycles(30));
  Pause();
  EXPECT_GE(Now(), press);
  ASSERT_TRUE(g_capture.taken);
  EXPECT_TRUE(DimmedBy(g_capture.dac, 12));
  EXPECT_TRUE(ScreenIs(g_capture.screen, Texts("PAUSED", 142, "PRESS ANY KEY TO CONTINUE", 112)));
  EXPECT_TRUE(DimmedOneRetraceApart(12, start - 1));
  EXPECT_TRUE(Restored());
}

TEST_F(PauseTest, PInAFrameWaitsForItsReleaseThenPausesUntilTheNextKey) {
  for (int p = 0; p < kPlayers; ++p) Player[p] = PlayerInfoStruct{};
  Max = MaxStruct{};
  Ctrls[0] = CtrlsStruct{30, 44, 58};
  Ctrls[1] = CtrlsStruct{72, 80, 77};
  DebugVumo = 0;
  M().HostKey(kP, true);
  RunUntil(Now() + MsToCycles(10));
  ASSERT_EQ(keys[25], 1);
  g_capture = KeyPressCapture{};
  const Cycles release = Now() + MsToCycles(100), press = Now() + MsToCycles(600);
  host().KeyAt(release, kP, false);
  host().TapAt(press, kA, MsToCycles(30));
  CheckKeys();
  EXPECT_GE(Now(), press);
  ASSERT_TRUE(g_capture.taken);
  EXPECT_GE(g_capture.when, press);  // P's own release and press did not end the pause
  EXPECT_TRUE(DimmedBy(g_capture.dac, 12));
  EXPECT_TRUE(DimmedOneRetraceApart(12, static_cast<int64_t>(pc::Vga::FrameAt(release))));
  EXPECT_TRUE(Restored());
}

TEST_F(PauseTest, CancelAsksAndTakesOnlyYOrN) {
  struct Press {
    int ms;
    KeyCode key;
    bool down;
  };
  struct Row {
    const char* name;
    std::vector<Press> script;
    bool game_over;
    int returns_after_ms;
  };
  const Row rows[] = {
      {"Y cancels, once Y is let go", {{400, kY, true}, {1000, kY, false}}, true, 1000},
      {"N goes on", {{400, kN, true}, {450, kN, false}}, false, 400},
      // Both go down while the screen dims, so both are down when the keys are first looked at.
      {"Y and N together cancel", {{50, kN, true}, {50, kY, true}, {1000, kY, false}, {1000, kN, false}}, true, 1000},
      {"other keys are ignored", {{300, kA, true}, {350, kA, false}, {360, kSpace, true}, {380, kSpace, false},
                                  {600, kN, true}, {650, kN, false}}, false, 600},
  };
  // The palette file the Y answer loads, unlike the palette of the match.
  std::string pal;
  for (int n = 0; n < 256; ++n)
    for (int c = 0; c < 3; ++c) pal.push_back(static_cast<char>((n * 7 + 11 * c + 5) % 64));
  // The game reads it from the folder it runs in.
  struct InFolder {
    std::filesystem::path was = std::filesystem::current_path();
    explicit InFolder(const std::filesystem::path& p) { std::filesystem::current_path(p); }
    ~InFolder() { std::filesystem::current_path(was); }
  } in_folder(std::filesystem::path(WriteFile("vumo.pal", pal)).parent_path());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Prepare();
    const int64_t start = static_cast<int64_t>(pc::Vga::FrameAt(Now()));
    const Cycles t0 = Now();
    for (const Press& p : r.script) host().KeyAt(t0 + MsToCycles(p.ms), p.key, p.down);
    CancelGame();
    EXPECT_GE(Now(), t0 + MsToCycles(r.returns_after_ms));
    RunUntil(std::max(Now(), t0 + MsToCycles(r.script.back().ms)) + MsToCycles(20));  // all keys up
    ASSERT_TRUE(host().script_done());
    EXPECT_EQ(GameOver, r.game_over ? True : False);
    ASSERT_TRUE(g_capture.taken);
    const std::vector<char> question = Texts("CANCEL GAME?", 124, "YES OR NO?", 140);
    if (r.script.front().ms >= 300) {  // the first key came after the question was up
      EXPECT_TRUE(DimmedBy(g_capture.dac, 14));
      EXPECT_TRUE(ScreenIs(g_capture.screen, question));
    }
    EXPECT_TRUE(DimmedOneRetraceApart(14, start - 1));
    const std::vector<char> now(SegA000, SegA000 + kFrameBytes);
    if (r.game_over) {
      EXPECT_TRUE(ScreenIs(now, std::vector<char>(kFrameBytes, 0)));
      const Dac& dac = M().vga.dac();
      EXPECT_TRUE(SameBytes(0, kPaletteBytes, [&](long i) { return dac[static_cast<size_t>(i)]; },
                            [&](long i) { return uint8_t(pal[static_cast<size_t>(i)]); }));
    } else {
      EXPECT_TRUE(ScreenIs(now, question));  // until the next frame covers it
      EXPECT_TRUE(Restored());
    }
  }
}

}  // namespace
}  // namespace vumo_test
