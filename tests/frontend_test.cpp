// The menus and the help pages on the game's globals: the highlight and its keys, the
// players' cycle, the sound output's cycle with its probes, detection from "BLASTER" or by
// probing, the sound test, "DONE" with a silent card, the menu screens' lines; the help
// pages' texts and pictures, the three animations' motions and frame counts, and a whole
// help run turned page by page with the keyboard.
// Depends on: tests/game_fixture.h (the machine, the real sprite file), frontend/ (menus,
// help), the build's fonts (VUMO_DATA_DIR). Owns: no globals.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/colours.h"
#include "frontend/help.h"
#include "frontend/menus.h"
#include "game/state.h"
#include "input/timer.h"
#include "screen/blit.h"
#include "sound/sound.h"
#include "tests/game_fixture.h"

namespace vumo_test {
namespace {

constexpr int kNoCard = pc::SoundBlaster::kNoCard;

// A key as the system's keyboard buffer holds it: its ASCII code (0 or 0xE0 for a two-part
// key, whose scan code getch gives next) and its scan code.
struct Key {
  uint8_t ascii, scan;
};
constexpr Key kUp{0xE0, 0x48}, kDown{0xE0, 0x50}, kPadUp{0, 0x48}, kH{'H', 0x23}, kP{'P', 0x19},
    kh{'h', 0x23}, kEsc{27, 0x01}, kSpace{' ', 0x39}, kEnter{13, 0x1C};

// The game with its real sprites and fonts, a display in mode 13h, the menus' state fresh.
class FrontEndTest : public SpriteFileTest {
 protected:
  void SetUp() override {
    SpriteFileTest::SetUp();
    ASSERT_TRUE(LoadSolidFont(VUMO_DATA_DIR "/std.fnt", &StdFont));
    ASSERT_TRUE(LoadSolidFont(VUMO_DATA_DIR "/tiny.fnt", &TinyFont));
    Fresh();
  }
  void TearDown() override {
    unsetenv("BLASTER");
    FreeSpriteList(StdFont.head);
    FreeSpriteList(TinyFont.head);
    StdFont = TinyFont = SolidFont{};
    SpriteFileTest::TearDown();
  }
  // The settings and the menus as a new run has them, on a black display.
  void Fresh() {
    FreeSounds();
    InitMode13h();
    ClearField();
    OrvoConfig = OrvoConfigStruct{};
    SB_Port = 0x220;
    OldSoundType = 0;
    currentButton = 1;
    over = selectionOver = False;
    unsetenv("BLASTER");
    std::memset(SegA000, 0, kFrameBytes);
    Quiet();
  }
  // Nothing started yet, as far as CurrentMonoWave tells.
  static void Quiet() {
    CurrentMonoWave.which = kNoSound;
    CurrentMonoWave.done = True;
  }
  // A machine with a card at port (or none) in place of the one there; the game's globals stay.
  void Card(int port) {
    pc::MachineConfig c;
    c.sb_port = port;
    InstallMachine(c);
    InitMode13h();
  }
  static void Type(std::initializer_list<Key> keys) {
    for (const Key& k : keys) ASSERT_TRUE(M().bios.Put(k.ascii, k.scan));
  }
  // A key pressed (and let go 10 ms later) ms from now, on the machine in place.
  static void TapIn(int ms, pc::KeyCode key) {
    static_cast<TestHost&>(M().host()).TapAt(Now() + pc::MsToCycles(ms), key, pc::MsToCycles(10));
  }
  static bool Blank() {
    for (int i = 0; i < kFrameBytes; ++i)
      if (SegA000[i] != 0) return false;
    return true;
  }
  // Effect n a silent one of the given length (and the others 4 bytes long).
  static void Effect(int n, int length) {
    delete[] MonoWave[n].data;
    MonoWave[n].data = new char[static_cast<size_t>(length)]();
    MonoWave[n].dataLength = length;
  }
};

// ---- The menus ----------------------------------------------------------------------------

struct Highlight {
  const char* name;
  int start;
  std::vector<Key> keys;  // Enter ends them
  int chosen;
  bool moved;             // effect 9 was started
};
std::ostream& operator<<(std::ostream& os, const Highlight& h) { return os << h.name; }

class HighlightTest : public FrontEndTest, public ::testing::WithParamInterface<Highlight> {};

TEST_P(HighlightTest, WrapsOverTheFourLinesAndEnterChoosesAndRemovesTheMenu) {
  const Highlight& h = GetParam();
  SilentEffects();
  currentButton = static_cast<signed char>(h.start);
  DrawMainMenuOptions(currentButton, kMenuText, kMenuHighlight);
  for (const Key& k : h.keys) Type({k});
  EXPECT_EQ(CheckSelection(4, DrawMainMenuOptions), h.chosen);
  EXPECT_EQ(currentButton, h.chosen);
  EXPECT_EQ(CurrentMonoWave.which, h.moved ? 9 : kNoSound);
  EXPECT_TRUE(Blank()) << "the whole menu is drawn again in colour 0";
  EXPECT_FALSE(M().bios.HasPending());
}

INSTANTIATE_TEST_SUITE_P(
    Menus, HighlightTest,
    ::testing::Values(Highlight{"UpFromTheFirstWrapsToTheLast", 1, {kUp, kEnter}, 4, true},
                      Highlight{"DownFromTheLastWrapsToTheFirst", 4, {kDown, kEnter}, 1, true},
                      Highlight{"CapitalHIsCursorUp", 1, {kH, kEnter}, 4, true},
                      Highlight{"CapitalPIsCursorDown", 4, {kP, kEnter}, 1, true},
                      Highlight{"KeypadUpWithoutTheGreyPrefix", 2, {kPadUp, kEnter}, 1, true},
                      Highlight{"TwoDowns", 1, {kDown, kDown, kEnter}, 3, true},
                      Highlight{"DownAndBackUp", 2, {kDown, kUp, kEnter}, 2, true},
                      Highlight{"OtherKeysAreIgnored", 2, {kh, kEsc, kSpace, kEnter}, 2, false},
                      Highlight{"EnterAtOnce", 3, {kEnter}, 3, false}),
    [](const ::testing::TestParamInfo<Highlight>& i) { return std::string(i.param.name); });

TEST_F(FrontEndTest, MenuSoundsPlayOnlyOnAWorkingSoundBlaster) {
  struct Row {
    const char* name;
    char soundType;
    boolean soundError;
    bool loaded;
    bool heard;
  };
  const Row rows[] = {
      {"a working Sound Blaster", kSoundBlaster, False, true, true},
      {"a Sound Blaster that did not answer", kSoundBlaster, True, true, false},
      {"the PC speaker", kSoundSpeaker, False, true, false},
      {"no sound", kSoundNone, False, true, false},
      {"the effect not loaded", kSoundBlaster, False, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FreeSounds();
    if (r.loaded) SilentEffects();
    OrvoConfig.SoundType = r.soundType;
    OrvoConfig.SoundError = r.soundError;
    Quiet();
    MenuSound(10);
    EXPECT_EQ(CurrentMonoWave.which, r.heard ? 10 : kNoSound);
  }
}

TEST_F(FrontEndTest, PlayerSettingCyclesHumanEasyOkayHardAndTakesOddValuesAsTheyStand) {
  struct Row {
    int ai, level;
    int aiAfter, levelAfter;
    const char* shown;  // after the step
  };
  const Row rows[] = {
      {False, 0, True, 0, "COMPUTER - EASY"}, {True, 0, True, 1, "COMPUTER - OKAY"},
      {True, 1, True, 2, "COMPUTER - HARD"},  {True, 2, False, 0, "HUMAN"},
      {False, 2, True, 2, "COMPUTER - HARD"},  // human with a level from the file
      {True, 7, False, 0, "HUMAN"},            // a level past HARD goes back to HUMAN
      {True, -3, True, -2, "COMPUTER - ?"},    // below EASY it climbs, a level of no name
      {5, 1, 5, 2, "?"},                       // an ai that is neither: levels step on
  };
  for (int which = 0; which < kPlayers; ++which) {
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << "player " << which + 1 << " from ai " << r.ai << " level " << r.level);
      Player[which].ai = static_cast<boolean>(r.ai);
      Player[which].aiLevel = r.level;
      Player[1 - which] = PlayerInfoStruct{};
      AdvancePlayer(which);
      EXPECT_EQ(static_cast<int>(Player[which].ai), r.aiAfter);
      EXPECT_EQ(Player[which].aiLevel, r.levelAfter);
      EXPECT_STREQ(PlayerSetting(which), r.shown);
      EXPECT_EQ(Player[1 - which].ai, False) << "the other side is left alone";
    }
  }
  // A settings file's levels as the menu shows them, before any step; the values stay.
  const Row read[] = {{True, 3, True, 3, "COMPUTER - ?"}, {True, 255, True, 255, "COMPUTER - ?"},
                      {True, 2, True, 2, "COMPUTER - HARD"}, {False, 9, False, 9, "HUMAN"}};
  for (const Row& r : read) {
    SCOPED_TRACE(testing::Message() << "ai " << r.ai << " level " << r.level);
    Player[0].ai = static_cast<boolean>(r.ai);
    Player[0].aiLevel = r.level;
    Player[1] = PlayerInfoStruct{};
    DrawNewGameOptions(2, kMenuText, kMenuHighlight);
    EXPECT_EQ(str, std::string("LEFT: ") + r.shown);
    EXPECT_EQ(Player[0].aiLevel, r.levelAfter);
  }
}

TEST_F(FrontEndTest, NewGameMenuSetsBothSidesAndPlayEndsTheMenus) {
  SilentEffects();
  // Player 1's line once, player 2's line twice, then up to "PLAY".
  Type({kDown, kEnter, kDown, kEnter, kEnter, kUp, kUp, kEnter});
  RunNewGameMenu();
  EXPECT_EQ(over, True);
  EXPECT_EQ(selectionOver, True);
  EXPECT_EQ(Player[0].ai, True);
  EXPECT_EQ(Player[0].aiLevel, 0);
  EXPECT_EQ(Player[1].ai, True);
  EXPECT_EQ(Player[1].aiLevel, 1);
  EXPECT_STREQ(str, "LEFT: COMPUTER - EASY");
  EXPECT_STREQ(str2, "RIGHT: COMPUTER - OKAY");
  EXPECT_EQ(CurrentMonoWave.which, 10);
  EXPECT_TRUE(Blank());

  // "CANCEL": back without a match, effect 11.
  Fresh();
  SilentEffects();
  Type({kUp, kEnter});
  RunNewGameMenu();
  EXPECT_EQ(over, False);
  EXPECT_EQ(selectionOver, True);
  EXPECT_EQ(CurrentMonoWave.which, 11);
}

// One step of the sound output line: what it shows, its probe's answer, the port, effect 10.
struct OutputStep {
  const char* shown;
  boolean error;
  int port;
  bool confirmed;
};

TEST_F(FrontEndTest, SoundOutputCyclesThroughThePortsProbingEach) {
  const OutputStep withCard[] = {
      {"PC SPEAKER", False, 0x220, false},        {"SOUND BLASTER: 210H", True, 0x210, false},
      {"SOUND BLASTER: 220H", False, 0x220, true}, {"SOUND BLASTER: 230H", True, 0x230, false},
      {"SOUND BLASTER: 240H", True, 0x240, false}, {"SOUND BLASTER: 250H", True, 0x250, false},
      {"SOUND BLASTER: 260H", True, 0x260, false}, {"NO SOUND", True, 0x270, false},
      {"PC SPEAKER", False, 0x270, false},
  };
  const OutputStep withoutCard[] = {
      {"PC SPEAKER", False, 0x220, false},         {"SOUND BLASTER: 210H", True, 0x210, false},
      {"SOUND BLASTER: 220H", True, 0x220, false}, {"SOUND BLASTER: 230H", True, 0x230, false},
      {"SOUND BLASTER: 240H", True, 0x240, false}, {"SOUND BLASTER: 250H", True, 0x250, false},
      {"SOUND BLASTER: 260H", True, 0x260, false}, {"NO SOUND", True, 0x270, false},
      {"PC SPEAKER", False, 0x270, false},
  };
  for (auto [card, steps] : {std::pair<int, const OutputStep*>{0x220, withCard}, {kNoCard, withoutCard}}) {
    SCOPED_TRACE(card == kNoCard ? "no card" : "a card at 220H");
    Card(card);
    Fresh();
    SilentEffects();
    OrvoConfig.SoundType = kSoundNone;
    for (int n = 0; n < 9; ++n) {
      SCOPED_TRACE(n + 1);
      Quiet();
      NextSoundOutput();
      EXPECT_STREQ(str, steps[n].shown);
      EXPECT_EQ(OrvoConfig.SoundError, steps[n].error);
      EXPECT_EQ(SB_Port, steps[n].port);
      EXPECT_EQ(CurrentMonoWave.which, steps[n].confirmed ? 10 : kNoSound);
    }
  }
}

TEST_F(FrontEndTest, SoundOutputFromAPortNearTheTopOfAnIntGoesToNoSound) {
  OrvoConfig.SoundType = kSoundBlaster;
  SB_Port = 0x7FFFFFF8;
  NextSoundOutput();
  EXPECT_EQ(OrvoConfig.SoundType, kSoundNone);
  EXPECT_EQ(OrvoConfig.SoundError, True);
}

struct Detect {
  const char* name;
  const char* blaster;  // null: not set
  int card;
  char before;          // SoundType
  char after;
  boolean error;
  int port;
};
std::ostream& operator<<(std::ostream& os, const Detect& d) { return os << d.name; }

class AutoDetectTest : public FrontEndTest, public ::testing::WithParamInterface<Detect> {};

TEST_P(AutoDetectTest, TakesThePortFromBlasterOrProbesFor210HTo260H) {
  const Detect& d = GetParam();
  Card(d.card);
  if (d.blaster) setenv("BLASTER", d.blaster, 1);
  SilentEffects();
  OrvoConfig.SoundType = d.before;
  OrvoConfig.SoundError = False;
  Quiet();
  AutoDetect();
  EXPECT_EQ(OrvoConfig.SoundType, d.after);
  EXPECT_EQ(OrvoConfig.SoundError, d.error);
  EXPECT_EQ(SB_Port, d.port);
  // Effect 10 at the start and the end, heard only where the card now works.
  EXPECT_EQ(CurrentMonoWave.which, d.after == kSoundBlaster && d.error == False ? 10 : kNoSound);
}

INSTANTIATE_TEST_SUITE_P(
    Menus, AutoDetectTest,
    ::testing::Values(Detect{"Blaster220", "A220 I5 D1", 0x220, kSoundNone, kSoundBlaster, False, 0x220},
                      Detect{"Blaster240CardAt220", "A240", 0x220, kSoundSpeaker, kSoundSpeaker, True, 0x240},
                      Detect{"Blaster240CardAt240", "A240", 0x240, kSoundNone, kSoundBlaster, False, 0x240},
                      Detect{"BlasterEmpty", "", 0x220, kSoundSpeaker, kSoundSpeaker, True, 0},
                      Detect{"BlasterNotDigits", "Axyz", 0x220, kSoundNone, kSoundNone, True, 0},
                      Detect{"BlasterTooShort", "A2", 0x220, kSoundNone, kSoundNone, True, 0x200},
                      Detect{"ProbedCardAt220", nullptr, 0x220, kSoundNone, kSoundBlaster, False, 0x220},
                      Detect{"ProbedCardAt250", nullptr, 0x250, kSoundSpeaker, kSoundBlaster, False, 0x250},
                      Detect{"ProbedNoCard", nullptr, kNoCard, kSoundNone, kSoundSpeaker, False, 0x260},
                      Detect{"ProbedCardOutsideTheRange", nullptr, 0x280, kSoundSpeaker, kSoundSpeaker, False, 0x260}),
    [](const ::testing::TestParamInfo<Detect>& i) { return std::string(i.param.name); });

TEST_F(FrontEndTest, TestSoundPlaysEffect13OnAnAnsweringCardWhateverTheOutput) {
  constexpr int kTestLength = 300;  // samples of effect 13 here
  struct Row {
    const char* name;
    int card;
    char soundType;
    bool loaded;
    bool played;
  };
  const Row rows[] = {
      {"no sound selected, a card at SB_Port", 0x220, kSoundNone, true, true},
      {"the PC speaker selected, a card at SB_Port", 0x220, kSoundSpeaker, true, true},
      {"no card at SB_Port", 0x240, kSoundNone, true, false},
      {"effect 13 not loaded", 0x220, kSoundNone, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    KillTimer();
    Card(r.card);
    Fresh();
    SilentEffects();
    if (r.loaded) {
      Effect(13, kTestLength);
    } else {
      delete[] MonoWave[13].data;
      MonoWave[13] = MonoWaveStruct{};
    }
    OrvoConfig.SoundType = r.soundType;
    currentButton = 3;
    InitTimer(&Timer_Rtn, kGameTimerHz);
    Type({kSpace});  // typed before the question: it does not answer it
    TapIn(200, kSpace.scan);  // the key that answers the question, once it is up
    const uint64_t before = M().sb.samples();
    const pc::Cycles asked = Now();
    TestSound();
    EXPECT_GE(Now() - asked, pc::MsToCycles(200)) << "a key typed before answered the question";
    // Every sample of effect 13 went to the card, one a tick, and nothing else did.
    EXPECT_EQ(M().sb.samples() - before, r.played ? static_cast<uint64_t>(kTestLength) : 0u);
    EXPECT_FALSE(M().bios.HasPending()) << "the key was taken";
    // The test's texts are gone again; the options lines are back.
    std::vector<char> shown(SegA000, SegA000 + kFrameBytes);
    std::memset(SegA000, 0, kFrameBytes);
    DrawOptionOptions(3, kMenuText, kMenuHighlight);
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), SegA000));
  }
}

TEST_F(FrontEndTest, DoneRefusesASilentSoundBlasterOnceThenLeaves) {
  Card(kNoCard);
  Fresh();
  SilentEffects();
  OrvoConfig.SoundType = kSoundBlaster;
  OldSoundType = kSoundSpeaker;
  // "DONE" (up from line 1) and a key typed ahead, which the warning drops; then the
  // warning's key and "DONE" again, once it is up.
  Type({kUp, kEnter, kSpace});
  TapIn(100, kSpace.scan);
  TapIn(200, kEnter.scan);
  RunOptionsMenu();
  EXPECT_EQ(OrvoConfig.SoundType, kSoundNone);
  EXPECT_EQ(selectionOver, True);
  EXPECT_EQ(OldSoundType, 0);
  EXPECT_EQ(currentButton, 4) << "the main menu comes back on its line 4";
  EXPECT_FALSE(M().bios.HasPending());

  // A card that answers: "DONE" leaves at once, with effect 11.
  Card(0x220);
  Fresh();
  SilentEffects();
  OrvoConfig.SoundType = kSoundBlaster;
  Type({kUp, kEnter});
  RunOptionsMenu();
  EXPECT_EQ(OrvoConfig.SoundType, kSoundBlaster);
  EXPECT_EQ(CurrentMonoWave.which, 11);
}

// One line of text: where it starts, its colour, what it says.
struct Line {
  int x, y;
  int colour;
  const char* text;
};

// The display holds exactly these lines on black, drawn in order.
::testing::AssertionResult ShowsExactly(std::initializer_list<Line> lines) {
  std::vector<char> want(kVideoWindowSize, 0);
  for (const Line& l : lines) OutSolidText(l.x, l.y, l.text, &TinyFont, static_cast<char>(l.colour), want.data());
  for (int i = 0; i < kFrameBytes; ++i)
    if (SegA000[i] != want[static_cast<size_t>(i)])
      return ::testing::AssertionFailure() << "pixel (" << i % 320 << ", " << i / 320 << ") is "
                                           << int(static_cast<uint8_t>(SegA000[i])) << ", not "
                                           << int(static_cast<uint8_t>(want[static_cast<size_t>(i)]));
  return ::testing::AssertionSuccess();
}

TEST_F(FrontEndTest, MenuScreensShowTheirLinesWhereAndInTheColoursTheyBelong) {
  currentButton = 1;
  DrawMainMenu();
  EXPECT_TRUE(ShowsExactly({{142, 160, 55, "NEW GAME"},
                            {146, 168, 60, "OPTIONS"},
                            {152, 176, 60, "HELP"},
                            {152, 184, 60, "EXIT"},
                            {20, 30, 55, "SORRY, THE MAIN MENU SCREEN IS STILL UNDER CONSTRUCTION"},
                            {20, 44, 55, "HIT THE HELP BUTTON FOR INFO"}}));

  std::memset(SegA000, 0, kFrameBytes);
  Player[1].ai = True;
  Player[1].aiLevel = 2;
  DrawNewGameOptions(3, kMenuText, kMenuHighlight);
  EXPECT_TRUE(ShowsExactly({{152, 152, 60, "PLAY"},
                            {140, 160, 60, "LEFT: HUMAN"},
                            {116, 168, 55, "RIGHT: COMPUTER - HARD"},
                            {148, 176, 60, "CANCEL"}}));

  std::memset(SegA000, 0, kFrameBytes);
  OrvoConfig.SoundType = kSoundBlaster;
  SB_Port = 0x220;
  DrawOptionOptions(4, kMenuText, kMenuHighlight);
  EXPECT_TRUE(ShowsExactly({{124, 160, 60, "SOUND BLASTER: 220H"},
                            {140, 168, 60, "AUTO-DETECT"},
                            {140, 176, 60, "TEST SOUND"},
                            {152, 184, 55, "DONE"}}));
  // The same drawing in colour 0 takes it all away.
  DrawOptionOptions(4, 0, 0);
  EXPECT_TRUE(Blank());
}

// ---- The help pages -----------------------------------------------------------------------

TEST_F(FrontEndTest, PageOneSuperShotPullsBackIn17FramesAndFiresAtX19On81) {
  StartSuperShot();
  const PlayerInfoStruct& paddle = HelpPlayer[0];
  const PosStruct& ball = HelpBall[0];
  float pulledTo = 0;
  for (int frame = 1; frame <= 130; ++frame) {
    SuperShotMove();
    SCOPED_TRACE(frame);
    if (frame < 17) {
      ASSERT_GT(paddle.x, 18.0f);
    }
    if (frame == 17) {
      ASSERT_LE(paddle.x, 18.0f);
      pulledTo = paddle.x;
    }
    if (frame > 17 && frame < 81) {
      ASSERT_EQ(paddle.x, pulledTo) << "it stays pulled back";
    }
    if (frame < 81) {
      ASSERT_EQ(ball.x, 100.0f - frame);
    }
    if (frame == 81) {
      ASSERT_EQ(ball.x, 19.0f);
      ASSERT_EQ(ball.sx, 10.0f);
      ASSERT_EQ(paddle.x, 25.0f);
      ASSERT_EQ(paddle.sx, 0.0f);
    }
    if (frame > 81 && frame < 110) {
      ASSERT_EQ(ball.x, 19.0f + 10 * (frame - 81));
    }
    if (frame == 110) {  // at 309, past 300: the scene starts again
      ASSERT_EQ(ball.x, 100.0f);
      ASSERT_EQ(ball.y, 149.0f);
      ASSERT_EQ(ball.sx, -1.0f);
      ASSERT_EQ(ball.sy, 0.1f);
      ASSERT_EQ(paddle.x, 25.0f);
      ASSERT_EQ(paddle.sx, -0.18f);
    }
    if (frame > 110 && frame < 127) {
      ASSERT_GT(paddle.x, 18.0f);
    }
    if (frame == 127) {
      ASSERT_EQ(paddle.x, pulledTo) << "pulled back the same way again";
    }
  }
  // The ball drifts down by 0.1 a frame, in the game's 4-byte reals, from 149 again.
  real y = 149.0f;
  for (int i = 0; i < 20; ++i) y += 0.1f;
  EXPECT_EQ(ball.y, y);
}

TEST_F(FrontEndTest, PageTwoHappyHouseStepsEverySevenFramesThroughItsFourPictures) {
  InitTimer(&Timer_Rtn, kGameTimerHz);
  HelpHappyHouse.ex = 0;
  StartHappyHouse();
  std::memset(SegA000, kHelpPage, kFrameBytes);
  for (int frame = 1; frame <= 29; ++frame) {
    SCOPED_TRACE(frame);
    HappyHouseFrame();
    ASSERT_EQ(GameCounter, 0);
    const int want = (1 + (frame - 1) / 7) % 4;  // 1 from the first frame, then every 7th
    ASSERT_EQ(HelpHappyHouse.ex, want);
    // The picture on the display is that frame's, on the page's ground.
    MoveSpriteListToInfo(&Sprite, &SpriteHead, "HAPPY HOUSE");
    for (int i = 0; i < want; ++i) MoveSpriteListForward(&Sprite);
    for (uint32_t y = 0; y < Sprite->height; ++y)
      for (uint32_t x = 0; x < Sprite->width; ++x) {
        const uint8_t p = Sprite->data[y * Sprite->width + x];
        ASSERT_EQ(static_cast<uint8_t>(SegA000[(33 + y) * 320 + 4 + x]), p ? p : kHelpPage) << x << "," << y;
      }
  }
  // The next help goes on from the picture this one left.
  StartHappyHouse();
  HappyHouseFrame();
  EXPECT_EQ(HelpHappyHouse.ex, 2);
}

TEST_F(FrontEndTest, AnimationFramesLastTheGamesHundredTicks) {
  InitTimer(&Timer_Rtn, kGameTimerHz);
  StartHappyHouse();
  HappyHouseFrame();  // lines the frames up with the counter
  const pc::Cycles start = Now();
  for (int i = 0; i < 10; ++i) HappyHouseFrame();
  const pc::Cycles ticks = (Now() - start + kTick / 2) / kTick;
  EXPECT_EQ(ticks, 1000u);
}

TEST_F(FrontEndTest, PageThreeBallsCrossIn192FramesAndThePaddlesGlideIn94) {
  StartCrossing();
  for (int frame = 1; frame <= 2 * 192; ++frame) {
    SCOPED_TRACE(frame);
    CrossingMove();
    const int phase = frame < 192 ? 0 : frame < 384 ? 1 : 0;
    ASSERT_EQ(HelpPlayer[0].type, phase);
    const int inPhase = frame < 192 ? frame : frame - 192 * (frame / 192);
    if (frame % 192 == 0) {
      // The flip: ball 0 from the left again and ball 1 from the right, in each other's rows.
      ASSERT_EQ(HelpBall[0].x, 16.0f);
      ASSERT_EQ(HelpBall[1].x, 304.0f);
      ASSERT_EQ(HelpBall[0].y, phase == 1 ? 183.0f : 137.0f);
      ASSERT_EQ(HelpBall[1].y, phase == 1 ? 137.0f : 183.0f);
    } else {
      ASSERT_EQ(HelpBall[0].x, 16.0f + 1.5f * inPhase);
      ASSERT_EQ(HelpBall[1].x, 304.0f - 1.5f * inPhase);
    }
    // Paddle 0 glides down 47 pixels in phase 0, paddle 1 up, half a pixel a frame; back in
    // phase 1 (its first glide step comes with the flip's frame).
    const float down = frame <= 94 ? 128.0f + 0.5f * frame : 175.0f;
    if (frame < 192) {
      ASSERT_EQ(HelpPlayer[0].y, down);
      ASSERT_EQ(HelpPlayer[1].y, 303.0f - down);
    } else if (frame < 384) {
      const int back = frame - 191;
      ASSERT_EQ(HelpPlayer[0].y, back <= 94 ? 175.0f - 0.5f * back : 128.0f);
    }
  }
}

// A picture of the sprite file at (x, y) of the display: its opaque pixels, and nothing else.
::testing::AssertionResult StillAt(const char* name, int step, int x, int y) {
  MoveSpriteListToInfo(&Sprite, &SpriteHead, name);
  for (int i = 0; i < step; ++i) MoveSpriteListForward(&Sprite);
  for (uint32_t j = 0; j < Sprite->height; ++j)
    for (uint32_t i = 0; i < Sprite->width; ++i) {
      const uint8_t p = Sprite->data[j * Sprite->width + i];
      const uint8_t got = static_cast<uint8_t>(SegA000[(y + static_cast<int>(j)) * 320 + x - 1 + static_cast<int>(i)]);
      if (p && got != p)
        return ::testing::AssertionFailure() << name << " +" << step << " pixel " << i << "," << j << " is "
                                             << int(got) << ", not " << int(p);
    }
  return ::testing::AssertionSuccess();
}

// Text at (x, y) in colour: every pixel of its glyphs is that colour on the display.
::testing::AssertionResult TextAt(int x, int y, int colour, const char* text, SolidFont* font = &TinyFont) {
  std::vector<char> mask(kVideoWindowSize, 0);
  OutSolidText(x, y, text, font, 1, mask.data());
  int painted = 0;
  for (int i = 0; i < kFrameBytes; ++i) {
    if (!mask[static_cast<size_t>(i)]) continue;
    ++painted;
    if (static_cast<uint8_t>(SegA000[i]) != colour)
      return ::testing::AssertionFailure() << "\"" << text << "\" at (" << i % 320 << ", " << i / 320 << ") is "
                                           << int(static_cast<uint8_t>(SegA000[i]));
  }
  if (painted == 0) return ::testing::AssertionFailure() << "\"" << text << "\" paints nothing";
  return ::testing::AssertionSuccess();
}

TEST_F(FrontEndTest, HelpPagesShowTheirTitleTextsAndPictures) {
  for (int page = 1; page <= kHelpPages; ++page) {
    SCOPED_TRACE(page);
    std::memset(SegA000, 0, kFrameBytes);
    ShowHelpPage(page);
    EXPECT_EQ(static_cast<uint8_t>(SegA000[0]), kHelpPage);
    EXPECT_EQ(static_cast<uint8_t>(SegA000[kFrameBytes - 1]), kHelpPage);
    // The title three times, one pixel further left each, in 143, 144 and 145: the last
    // copy whole, and of the first its pixels that the others leave.
    EXPECT_TRUE(TextAt(83, 5, 145, "V U M O   0 . 8 5   B E T A", &StdFont));
    EXPECT_EQ(static_cast<uint8_t>(SegA000[5 * 320 + 84 + 4]), 143) << "V's first copy's right arm";
  }
  struct PageLine {
    int page;
    Line line;
  };
  const PageLine lines[] = {
      {1, {1, 20, 57, "  VUMO! IS A REALLY SIMPLE GAME IN WHICH YOUR OBJECTIVE IS"}},
      {1, {1, 48, 57, "THINGS A LITTLE INTERESTING..."}},
      {1, {10, 55, 126, "---THE KEYS---"}},
      {1, {20, 63, 55, "PLAYER 1:"}},
      {1, {30, 86, 57, "CAPS LOCK       PULL BACK PLAYER ONE'S PADDLE"}},
      {1, {20, 94, 55, "PLAYER 2:"}},
      {1, {30, 116, 57, "RIGHT ARROW      PULL BACK PLAYER TWO'S PADDLE"}},
      {1, {20, 125, 55, "IN GAME:"}},
      {1, {1, 134, 57, "F1-HELP SCREEN   F2-TOGGLE SOUND   'P'-PAUSE   ESC-CANCEL GAME"}},
      {1, {10, 143, 126, "---THE SUPER SHOT---"}},
      {1, {10, 192, 57, "GET A SUPER SHOT!"}},
      {2, {10, 20, 126, "---THE HAPPY HOUSE---"}},
      {2, {28, 50, 57, "HOLE WILL TURN YELLOW."}},
      {2, {10, 73, 126, "---THE BALL BOX---"}},
      {2, {28, 103, 57, "PURPLE."}},
      {2, {20, 112, 55, "NOTE: BOTH CAN BE ACTIVATED AT THE SAME TIME!"}},
      {2, {10, 121, 126, "---THE CENTER HOLE---"}},
      {2, {10, 130, 57, "  WHEN THE CENTER HOLE IS HIT, DIFFERENT THINGS CAN HAPPEN."}},
      {2, {12, 149, 57, "  OF IT."}},
      {2, {12, 170, 57, "  WHICH WILL STOP YOUR OPPONENT'S PADDLE FROM MOVING."}},
      {2, {12, 191, 57, "  AT YOUR OPPONENT"}},
      {3, {10, 30, 126, "---THE BRICKS---"}},
      {3, {12, 46, 57, "  UNDER THEM IS THE HAPPY HOUSE AND THE BALL BOX."}},
      {3, {12, 74, 57, "  IS HIT, IT TURNS A DIFFERENT COLOUR (GREEN-YELLOW-RED)."}},
      {3, {10, 90, 126, "---THE BALLS---"}},
      {3, {19, 120, 57, "BALL IS THE SAME COLOUR AS YOUR PADDLE IT WILL BENEFIT YOU."}},
      {4, {5, 20, 126, "---MISCELLANEOUS INFORMATION---"}},
  };
  for (const PageLine& l : lines) {
    SCOPED_TRACE(l.line.text);
    ShowHelpPage(l.page);
    EXPECT_TRUE(TextAt(l.line.x, l.line.y, l.line.colour, l.line.text));
  }
  // Page 4: ten lines from (10, 29), the sixth and tenth blank, then the two notes.
  ShowHelpPage(4);
  for (int k = 0; k < 10; ++k) {
    int painted = 0;
    for (int y = 29 + 7 * k; y < 34 + 7 * k; ++y)
      for (int x = 0; x < 320; ++x) painted += static_cast<uint8_t>(SegA000[y * 320 + x]) == 57;
    EXPECT_EQ(painted == 0, k == 5 || k == 9) << "line " << k;
  }
  int notes = 0;
  for (int y = 100; y < 115; ++y)
    for (int x = 0; x < 320; ++x) notes += static_cast<uint8_t>(SegA000[y * 320 + x]) == 55;
  EXPECT_GT(notes, 100);
  EXPECT_EQ(static_cast<uint8_t>(SegA000[110 * 320 + 100]), kHelpPage) << "the second note starts at 120";

  ShowHelpPage(2);
  EXPECT_TRUE(StillAt("BALL BLOB", 3, 3, 88));
  EXPECT_EQ(HelpBallBlob.x, 3);
  EXPECT_EQ(HelpBallBlob.y, 88);
  EXPECT_TRUE(StillAt("THE BLACK HOLE", 0, 6, 144));
  EXPECT_TRUE(StillAt("HOSPITAL READY", 0, 6, 165));
  EXPECT_TRUE(StillAt("BALL BLOB READY", 0, 6, 186));
  ShowHelpPage(3);
  EXPECT_TRUE(StillAt("BRICK 1", 5, 8, 40));
  EXPECT_TRUE(StillAt("GOAL BRICK 3", 0, 8, 61));
  EXPECT_TRUE(StillAt("GOAL BRICK 2", 0, 8, 67));
  EXPECT_TRUE(StillAt("GOAL BRICK", 0, 8, 73));
}

// A front end that keeps every picture the machine shows, with its time.
class ShotHost : public TestHost {
 public:
  void Present(pc::Machine& m) override {
    TestHost::Present(m);
    shots.push_back({m.clock.now(), std::vector<char>(SegA000, SegA000 + kFrameBytes)});
  }
  std::vector<std::pair<pc::Cycles, std::vector<char>>> shots;
};

pc::Cycles Ms(int t) { return pc::MsToCycles(t); }
constexpr pc::KeyCode kEnterKey = 0x1C, kSpaceKey = 0x39, kShiftKey = 0x2A;

// One help run on a machine of its own, with keys from the script.
class HelpRunTest : public FrontEndTest {
 protected:
  struct Run {
    std::vector<std::pair<pc::Cycles, int>> pages;  // when each page first showed
    uint64_t samples = 0;                           // what the card played
    pc::Cycles ended = 0;
    ShotHost* host = nullptr;
  };

  // script adds the keys to the host; the opening key, if any, is down at time 0.
  Run Help(const std::function<void(ShotHost& host)>& script) {
    auto owned = std::make_unique<ShotHost>();
    Run run;
    run.host = owned.get();
    pc::Machine::Replace(std::make_unique<pc::Machine>(pc::MachineConfig{}, std::move(owned)));
    InitMode13h();
    SilentEffects();
    InitTimer(&Timer_Rtn, kGameTimerHz);
    script(*run.host);
    // The keys down at the start reach the keyboard controller first; whatever ASCII they
    // gave went to whoever opened the help.
    RunUntil(Ms(1));
    while (M().bios.HasPending()) getch();
    const uint64_t before = M().sb.samples();
    ::Help();
    run.ended = Now();
    RunUntil(Now() + Ms(5));  // the last page turn's effect plays out
    run.samples = M().sb.samples() - before;
    // Which page each picture showed, by its first 33 rows (the title and the first texts).
    std::vector<std::vector<char>> pages;
    for (int page = 1; page <= kHelpPages; ++page) {
      ShowHelpPage(page);
      pages.emplace_back(SegA000, SegA000 + 33 * 320);
    }
    for (const auto& [when, shot] : run.host->shots) {
      int p = 0;
      for (int n = 0; n < kHelpPages && !p; ++n)
        if (std::equal(pages[static_cast<size_t>(n)].begin(), pages[static_cast<size_t>(n)].end(), shot.begin()))
          p = n + 1;
      if (p && (run.pages.empty() || run.pages.back().second != p)) run.pages.emplace_back(when, p);
    }
    return run;
  }
  // The pictures shown between from and to all alike.
  static bool Still(const Run& run, pc::Cycles from, pc::Cycles to) {
    const std::vector<char>* first = nullptr;
    int n = 0;
    for (const auto& [when, shot] : run.host->shots) {
      if (when <= from || when >= to) continue;
      ++n;
      if (!first) first = &shot;
      if (shot != *first) return false;
    }
    return n > 2;
  }
  static void ExpectFourPagesInOrder(const Run& run) {
    ASSERT_EQ(run.pages.size(), 4u);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(run.pages[static_cast<size_t>(p)].second, p + 1);
    // Effect 11 (4 silent samples here) at each of the four page turns.
    EXPECT_EQ(run.samples, 16u);
  }
};

TEST_F(HelpRunTest, WaitsForTheOpeningKeyAndTurnsOnlyOnKeysThatReachTheBuffer) {
  const Run run = Help([](ShotHost& h) {
    h.KeyAt(0, kEnterKey, true);  // the key that opened the help is still down
    h.KeyAt(Ms(100), kEnterKey, false);
    h.TapAt(Ms(300), kSpaceKey, Ms(50));   // page 1 to 2, once the key is up again
    h.TapAt(Ms(600), kShiftKey, Ms(50));   // stops page 2's house, turns nothing
    h.TapAt(Ms(900), kSpaceKey, Ms(50));   // page 2 to 3
    h.TapAt(Ms(1200), kSpaceKey, Ms(50));  // page 3 to 4
    h.TapAt(Ms(1500), kSpaceKey, Ms(50));  // the end
  });
  ExpectFourPagesInOrder(run);
  EXPECT_GT(run.pages[0].first, Ms(100)) << "page 1 waits for the opening key to go up";
  EXPECT_GT(run.pages[1].first, Ms(350)) << "page 2 once page 1's key went up";
  EXPECT_TRUE(Still(run, Ms(700), Ms(880))) << "Shift froze page 2's house";
  EXPECT_GT(run.pages[2].first, Ms(900)) << "Shift did not turn page 2";
  EXPECT_GE(run.ended, Ms(1550)) << "the help ends once its last key is up again";
  EXPECT_LT(run.ended, Ms(1570));
}

TEST_F(HelpRunTest, PageThreeTurnsWhileItsKeyIsStillDown) {
  const Run run = Help([](ShotHost& h) {
    h.TapAt(0, kEnterKey, Ms(50));  // the key that opened the help
    h.TapAt(Ms(300), kSpaceKey, Ms(50));
    h.TapAt(Ms(600), kSpaceKey, Ms(50));
    h.TapAt(Ms(1000), kSpaceKey, Ms(200));
    h.TapAt(Ms(1500), kSpaceKey, Ms(50));
  });
  ExpectFourPagesInOrder(run);
  EXPECT_GT(run.pages[2].first, Ms(650));
  EXPECT_FALSE(Still(run, Ms(700), Ms(990))) << "page 3's balls and paddles move";
  EXPECT_GT(run.pages[3].first, Ms(1000));
  EXPECT_LT(run.pages[3].first, Ms(1200)) << "page 4 came before the key went up";
  EXPECT_GE(run.ended, Ms(1500));
}

// Each page waits for a key pressed on it: a held key's repeats, or a key held on from the
// page before, turn nothing more; a tap too short for any frame to see it down still turns
// a page; the help ends once its last key is up, the buffer empty behind it.
TEST_F(HelpRunTest, EachPageTurnsOnAKeyOfItsOwn) {
  struct Tap {
    int at, held;  // ms
  };
  struct Case {
    const char* name;
    std::vector<Tap> taps;  // Space, after Enter (the opening key) went down and up at 0
    int turns[4];           // ms: page 2, 3 and 4 shown, the help ended; at or after these
    int endedBefore;
  };
  const Case cases[] = {
      {"Space held 0.8 s on page 1", {{300, 800}, {1400, 50}, {1700, 50}, {2000, 50}}, {300, 1400, 1700, 2050}, 2070},
      {"a 2 ms tap on each page", {{301, 2}, {611, 2}, {907, 2}, {1213, 2}}, {301, 611, 907, 1215}, 1235},
      {"page 3's key held on into page 4", {{300, 50}, {600, 50}, {900, 900}, {2000, 50}}, {300, 600, 900, 2050}, 2070},
      {"page 4's key held 1 s", {{300, 50}, {600, 50}, {900, 50}, {1200, 1000}}, {300, 600, 900, 2200}, 2220},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Run run = Help([&](ShotHost& h) {
      h.TapAt(0, kEnterKey, Ms(50));
      for (const Tap& t : c.taps) h.TapAt(Ms(t.at), kSpaceKey, Ms(t.held));
      for (int k = 0; k < 8; ++k) h.TapAt(Ms(10000 + 300 * k), kSpaceKey, Ms(50));  // end a help that missed its keys
    });
    ExpectFourPagesInOrder(run);
    for (size_t p = 1; p < run.pages.size() && p < 4; ++p) EXPECT_GE(run.pages[p].first, Ms(c.turns[p - 1])) << "page " << p + 1;
    EXPECT_GE(run.ended, Ms(c.turns[3]));
    EXPECT_LT(run.ended, Ms(c.endedBefore));
    EXPECT_FALSE(M().bios.HasPending()) << "keys left for the menus";
  }
}

}  // namespace
}  // namespace vumo_test
