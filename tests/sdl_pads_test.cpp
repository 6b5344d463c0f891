// Pads and key bindings in the SDL front end. The bindings file by table: good lines, bad
// lines with their messages, a key bound twice. Then the real front end in this process, on
// SDL's dummy video driver and the real clock, with virtual pads (SDL's virtual joysticks,
// typed as game controllers, which SDL 2.26 maps by itself in its controller order) and keys
// pushed as SDL events: the game's key table, the BIOS keyboard buffer and the menus'
// CheckSelection show what the machine was told.
// Depends on: platform/sdl/key_bindings.h, platform/sdl/sdl_host.h, platform/sdl/sdl_pads.h,
// platform/machine.h, input/keyboard.h, frontend/menus.h (CheckSelection), base/scancodes.h,
// tests/program_run.h (the game run headless), SDL (the virtual joysticks and pushed
// events). Owns: the menu test's record of its drawer.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/scancodes.h"
#include "frontend/menus.h"
#include "input/keyboard.h"
#include "platform/dos.h"
#include "platform/keynames.h"
#include "platform/machine.h"
#include "platform/sdl/key_bindings.h"
#include "platform/sdl/sdl_host.h"
#include "platform/sdl/sdl_pads.h"
#include "tests/program_run.h"
#include "tests/scratch.h"

namespace fs = std::filesystem;

namespace {

using pc::KeyCode;
using pc::kExtended;

constexpr KeyCode kA = 0x1E, kZ = 0x2C, kCaps = 0x3A, kW = 0x11, kS = 0x1F, kQ = 0x10, kEsc = 0x01;
constexpr KeyCode kUp = kExtended | 0x48, kDown = kExtended | 0x50, kRight = kExtended | 0x4D;
constexpr KeyCode kKp8 = 0x48, kLShift = 0x2A;

// --- The bindings file ----------------------------------------------------------------

struct BindingCase {
  const char* name;
  const char* text;
  std::vector<std::pair<KeyCode, KeyCode>> sends;  // physical key, the key the machine is told of
  std::vector<std::string> messages;
};

std::ostream& operator<<(std::ostream& os, const BindingCase& c) { return os << c.name; }

class BindingsFile : public ::testing::TestWithParam<BindingCase> {};

TEST_P(BindingsFile, SendsTheBoundKeysAndNamesEachBadLine) {
  const BindingCase& c = GetParam();
  pc::KeyBindings b;
  std::vector<std::string> messages;
  b.Parse(c.text, "vumo-keys.txt", &messages);
  for (const auto& [physical, sent] : c.sends)
    EXPECT_EQ(b.Translate(physical), sent) << pc::KeyName(physical) << " should send " << pc::KeyName(sent);
  EXPECT_EQ(messages, c.messages);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BindingsFile,
    ::testing::Values(
        BindingCase{"empty", "", {{kA, kA}, {kZ, kZ}, {kUp, kUp}, {kW, kW}, {kEsc, kEsc}}, {}},
        BindingCase{"comments and blanks", "# my keys\n\n   \t\n# player1.up = W\n", {{kA, kA}, {kW, kW}}, {}},
        // W, S and left Shift play player 1; A, Z and Caps Lock send nothing any more.
        BindingCase{"moved",
                    "player1.up = W   # up\r\nplayer1.down=s\n  player1.pullback  =  LSHIFT\n",
                    {{kW, kA}, {kS, kZ}, {kLShift, kCaps}, {kA, 0}, {kZ, 0}, {kCaps, 0}, {kUp, kUp}},
                    {}},
        // Two lines for one player key: both keys play it.
        BindingCase{"two keys", "player2.up = KP8\nplayer2.up = W\n", {{kKp8, kUp}, {kW, kUp}, {kUp, 0}}, {}},
        // The players' keys swapped: each default key plays the other's.
        BindingCase{"swapped", "player1.up = UP\nplayer2.up = A\n", {{kUp, kA}, {kA, kUp}}, {}},
        // A key on two player keys: the first line keeps it, the second is refused and its
        // player key keeps its default.
        BindingCase{"bound twice",
                    "player1.up = W\nplayer2.up = W\nplayer1.up = W\n",
                    {{kW, kA}, {kA, 0}, {kUp, kUp}},
                    {"vumo-keys.txt:2: W already plays player1.up (line 1); player2.up stays on UP"}},
        // A bad line for a player key that has a good one: that one stands.
        BindingCase{"bad beside good",
                    "player1.down = S\nplayer1.down = NOSUCHKEY\n",
                    {{kS, kZ}, {kZ, 0}},
                    {"vumo-keys.txt:2: no key named \"NOSUCHKEY\"; the line is ignored"}},
        BindingCase{"bad lines",
                    "player1.up W\nplayer3.up = W\nplayer1.up =\nplayer1.down = ESC\nplayer2.pullback = p\n"
                    "player2.down = PAUSE\n",
                    {{kA, kA}, {kZ, kZ}, {kW, kW}, {kEsc, kEsc}, {kRight, kRight}, {kDown, kDown}},
                    {"vumo-keys.txt:1: not \"player key = key\"; the line is ignored",
                     "vumo-keys.txt:2: no player key \"player3.up\" (the six are player1.up, player1.down, "
                     "player1.pullback, player2.up, player2.down, player2.pullback); the line is ignored",
                     "vumo-keys.txt:3: no key named \"\"; player1.up stays on A",
                     "vumo-keys.txt:4: ESC is the game's own key; player1.down stays on Z",
                     "vumo-keys.txt:5: P is the game's own key; player2.pullback stays on RIGHT",
                     "vumo-keys.txt:6: no key named \"PAUSE\"; player2.down stays on DOWN"}},
        // Player keys are named in any case, as keys are.
        BindingCase{"any case", "PLAYER1.Up = w\nPlayer2.PULLBACK = kp6\n", {{kW, kA}, {0x4D, kRight}, {kA, 0}}, {}},
        // A control character from the file never reaches the terminal as it is.
        BindingCase{"control characters",
                    "player1.up = \x1b[2J\nplayer\x07.up = W\n",
                    {{kA, kA}, {kW, kW}},
                    {"vumo-keys.txt:1: no key named \"\\x1B[2J\"; player1.up stays on A",
                     "vumo-keys.txt:2: no player key \"player\\x07.up\" (the six are player1.up, player1.down, "
                     "player1.pullback, player2.up, player2.down, player2.pullback); the line is ignored"}},
        // Taking another player's only key leaves that player without one, and says so.
        BindingCase{"taken",
                    "player1.pullback = RIGHT\n",
                    {{kRight, kCaps}, {kCaps, 0}},
                    {"vumo-keys.txt:1: RIGHT was player2.pullback's key; player2.pullback has no key now "
                     "(give it one on a line of its own)"}}));

TEST(BindingsFileOnDisk, AbsentIsTheDefaultsAndAFileIsRead) {
  const fs::path dir = vumo_test::ScratchFolder("bindings-file");
  pc::KeyBindings none;
  std::vector<std::string> messages;
  EXPECT_FALSE(none.Load((dir / "absent.txt").string(), &messages));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(none.Translate(kA), kA);
  std::ofstream(dir / "keys.txt") << "player1.up = Q\nplayer1.up = what\n";
  pc::KeyBindings some;
  EXPECT_TRUE(some.Load((dir / "keys.txt").string(), &messages));
  EXPECT_EQ(some.Translate(kQ), kA);
  EXPECT_EQ(messages, std::vector<std::string>{(dir / "keys.txt").string() + ":2: no key named \"what\"; the line is ignored"});
  // A folder in its place cannot be read: the defaults, and a word.
  fs::create_directories(dir / "folder.txt");
  pc::KeyBindings folder;
  messages.clear();
  EXPECT_FALSE(folder.Load((dir / "folder.txt").string(), &messages));
  EXPECT_EQ(folder.Translate(kA), kA);
  EXPECT_EQ(messages.size(), 1u);
  // Nor can a FIFO, which is not waited on (a hang guard ends the test if it is).
  fs::remove(dir / "fifo.txt");
  ASSERT_EQ(mkfifo((dir / "fifo.txt").c_str(), 0644), 0);
  pc::KeyBindings fifo;
  messages.clear();
  alarm(20);
  EXPECT_FALSE(fifo.Load((dir / "fifo.txt").string(), &messages));
  alarm(0);
  EXPECT_EQ(messages, std::vector<std::string>{(dir / "fifo.txt").string() +
                                               ": not a regular file; the keys stay as they are"});
}

// The game run headless says, once, that a key file in its folder is not read there.
TEST(KeyFileHeadless, SaysInOneLineThatItDoesNotReadIt) {
  const fs::path dir = vumo_test::Scratch("keys-", "headless");
  const std::string line =
      "vumo: vumo-keys.txt: the headless front end does not read the key file; the keys are the game's own\n";
  const vumo_test::Result plain = vumo_test::RunScript(VUMO_BINARY, dir, "200 end\n");
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err.find("vumo-keys.txt"), std::string::npos) << plain.err;
  vumo_test::WriteFile(dir / "vumo-keys.txt", "player1.up = W\n");
  const vumo_test::Result with = vumo_test::RunScript(VUMO_BINARY, dir, "200 end\n");
  EXPECT_EQ(with.status, 0) << with.err;
  const size_t at = with.err.find(line);
  ASSERT_NE(at, std::string::npos) << with.err;
  EXPECT_EQ(with.err.find("vumo-keys.txt", at + line.size()), std::string::npos) << with.err;
}

TEST(KeyHolders, AKeyGoesDownWithTheFirstHolderAndUpWithTheLast) {
  pc::KeyHolders h;
  EXPECT_TRUE(h.Press(kUp));
  EXPECT_FALSE(h.Press(kUp));    // a second holder: the machine is not told again
  EXPECT_FALSE(h.Press(0));      // a key that sends nothing
  EXPECT_FALSE(h.Release(kUp));  // one still holds it
  EXPECT_TRUE(h.Release(kUp));
  EXPECT_FALSE(h.Release(kUp));  // nobody held it
  EXPECT_TRUE(h.Press(kUp));
  h.Clear();
  EXPECT_FALSE(h.Release(kUp));
  EXPECT_TRUE(h.Press(kUp));
}

// --- The front end with virtual pads --------------------------------------------------

constexpr auto kLimit = std::chrono::seconds(5);  // for the machine to see a change

// A virtual pad of every button and axis SDL's game controllers have.
class VirtualPad {
 public:
  VirtualPad() {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = "Test pad";
    const int index = SDL_JoystickAttachVirtualEx(&d);
    EXPECT_GE(index, 0) << SDL_GetError();
    joystick_ = SDL_JoystickOpen(index);
    EXPECT_NE(joystick_, nullptr) << SDL_GetError();
    id_ = SDL_JoystickInstanceID(joystick_);
  }
  ~VirtualPad() { PullOut(); }
  // With no button mask, button i and axis i are SDL's controller button and axis i.
  void Button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0); }
  void Axis(SDL_GameControllerAxis a, int16_t v) { SDL_JoystickSetVirtualAxis(joystick_, a, v); }
  void PullOut() {
    if (!joystick_) return;
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
  }
  SDL_JoystickID id() const { return id_; }

 private:
  SDL_Joystick* joystick_ = nullptr;
  SDL_JoystickID id_ = -1;
};

class SdlPadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vumo_test::ScratchFolder("sdl-pads-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    old_dir_ = fs::current_path();
    fs::current_path(dir_);  // the front end reads its bindings file here
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The dummy driver's window never has the focus; SDL then drops pad events unless told.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    for (const char* v : {"VUMO_SCALE", "VUMO_FULLSCREEN", "VUMO_ASPECT", "VUMO_VERBOSE", "VUMO_RECORD", "VUMO_SB"})
      unsetenv(v);
  }
  void Start() {
    pc::MachineConfig config;
    config.sb_port = pc::SoundBlaster::kNoCard;
    pc::Machine::Replace(std::make_unique<pc::Machine>(config, pc::CreateSdlHost()));
    SetVideoMode(0x13);
  }
  void TearDown() override {
    pads_.clear();
    if (started()) {
      pc::Machine::Get().host().Exiting(pc::Machine::Get());
      pc::Machine::Replace(nullptr);
    }
    fs::current_path(old_dir_);
  }
  static bool started() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

  VirtualPad& Plug() {
    pads_.push_back(std::make_unique<VirtualPad>());
    return *pads_.back();
  }
  // Runs the machine (which reads SDL's events as it sleeps) until done() or the limit.
  static bool RunUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + kLimit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Halt();
    }
    return true;
  }
  static void RunFor(std::chrono::milliseconds ms) {
    const auto end = std::chrono::steady_clock::now() + ms;
    while (std::chrono::steady_clock::now() < end) Halt();
  }
  static bool Key(int code) { return keys[code] == 1; }
  static void PushKey(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    SDL_PushEvent(&e);
  }
  // What the BIOS keyboard buffer holds, as getch gives it.
  static std::vector<int> Typed() {
    std::vector<int> v;
    while (kbhit()) v.push_back(getch());
    return v;
  }

  fs::path dir_, old_dir_;
  std::vector<std::unique_ptr<VirtualPad>> pads_;
};

TEST_F(SdlPadsTest, TwoPadsPlayThePaddlesAndAPulledOutPadLetsGo) {
  Start();
  InitKbd();
  VirtualPad& left = Plug();
  RunFor(std::chrono::milliseconds(50));  // taken up
  left.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  ASSERT_TRUE(RunUntil([] { return Key(kKeyA); }));
  left.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
  ASSERT_TRUE(RunUntil([] { return !Key(kKeyA); }));
  // The stick, past its dead zone; back inside it, the key goes up.
  left.Axis(SDL_CONTROLLER_AXIS_LEFTY, 30000);
  ASSERT_TRUE(RunUntil([] { return Key(kKeyZ); }));
  left.Axis(SDL_CONTROLLER_AXIS_LEFTY, 11000);  // inside the press threshold, outside the dead zone
  RunFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(Key(kKeyZ));
  left.Axis(SDL_CONTROLLER_AXIS_LEFTY, 5000);
  ASSERT_TRUE(RunUntil([] { return !Key(kKeyZ); }));
  left.Axis(SDL_CONTROLLER_AXIS_LEFTY, 12000);  // from the dead zone, not far enough to press
  RunFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(Key(kKeyZ));
  left.Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
  ASSERT_TRUE(RunUntil([] { return Key(kKeyCapsLock); }));
  left.Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false);

  // The second pad plays the right paddle.
  VirtualPad& right = Plug();
  RunFor(std::chrono::milliseconds(50));
  right.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
  ASSERT_TRUE(RunUntil([] { return Key(kKeyUp); }));
  EXPECT_FALSE(Key(kKeyA));
  right.Button(SDL_CONTROLLER_BUTTON_A, true);
  ASSERT_TRUE(RunUntil([] { return Key(kKeyRight); }));
  EXPECT_FALSE(Key(kKeyCapsLock));
  right.Button(SDL_CONTROLLER_BUTTON_A, false);

  // The keyboard's cursor up held too: the pad letting go leaves it down, the keyboard's
  // release takes it up.
  PushKey(SDL_SCANCODE_UP, true);
  RunFor(std::chrono::milliseconds(30));
  right.Axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
  RunFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(Key(kKeyUp));
  PushKey(SDL_SCANCODE_UP, false);
  ASSERT_TRUE(RunUntil([] { return !Key(kKeyUp); }));

  // Pulled out with its stick held: its key goes up.
  left.Axis(SDL_CONTROLLER_AXIS_LEFTY, -20000);
  left.Button(SDL_CONTROLLER_BUTTON_X, true);
  ASSERT_TRUE(RunUntil([] { return Key(kKeyA) && Key(kKeyCapsLock); }));
  left.PullOut();
  ASSERT_TRUE(RunUntil([] { return !Key(kKeyA) && !Key(kKeyCapsLock); }));
  // The right pad still plays the right paddle.
  right.Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
  ASSERT_TRUE(RunUntil([] { return Key(kKeyDown); }));
  right.Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
  ASSERT_TRUE(RunUntil([] { return !Key(kKeyDown); }));

  // A pad plugged in now takes the free left place.
  VirtualPad& again = Plug();
  RunFor(std::chrono::milliseconds(50));
  again.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  ASSERT_TRUE(RunUntil([] { return Key(kKeyA); }));
  EXPECT_FALSE(Key(kKeyUp));
  KillKbd();
}

TEST_F(SdlPadsTest, AThirdPadWaitsForAPlace) {
  Start();
  InitKbd();
  VirtualPad& first = Plug();
  Plug();
  VirtualPad& third = Plug();
  RunFor(std::chrono::milliseconds(50));
  third.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  RunFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(Key(kKeyA));
  EXPECT_FALSE(Key(kKeyUp));
  first.PullOut();
  RunFor(std::chrono::milliseconds(50));
  third.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
  RunFor(std::chrono::milliseconds(30));
  third.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  ASSERT_TRUE(RunUntil([] { return Key(kKeyA); }));
  KillKbd();
}

TEST_F(SdlPadsTest, InTheMenusAPadMovesTheHighlightChoosesAndAnswers) {
  Start();  // the system's keyboard handler: the BIOS buffer, as the menus read it
  VirtualPad& pad = Plug();
  RunFor(std::chrono::milliseconds(50));
  Typed();
  struct Press {
    SDL_GameControllerButton button;
    std::vector<int> typed;  // as getch gives them: 0xE0 and the scan code for a grey cursor key
  };
  const Press presses[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, {0xE0, kKeyDown}}, {SDL_CONTROLLER_BUTTON_DPAD_UP, {0xE0, kKeyUp}},
      {SDL_CONTROLLER_BUTTON_A, {13}},                  {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, {13}},
      {SDL_CONTROLLER_BUTTON_START, {'p'}},             {SDL_CONTROLLER_BUTTON_BACK, {27}},
      {SDL_CONTROLLER_BUTTON_Y, {'y'}},                 {SDL_CONTROLLER_BUTTON_B, {'n'}},
  };
  for (const Press& p : presses) {
    pad.Button(p.button, true);
    std::vector<int> typed;
    ASSERT_TRUE(RunUntil([&] {
      for (int c : Typed()) typed.push_back(c);
      return typed.size() >= p.typed.size();
    })) << p.button;
    pad.Button(p.button, false);
    RunFor(std::chrono::milliseconds(20));
    for (int c : Typed()) typed.push_back(c);
    EXPECT_EQ(typed, p.typed) << p.button;
  }
  // The stick down, held: the keyboard's typematic repeat, after half a second.
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);
  RunFor(std::chrono::milliseconds(700));
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
  RunFor(std::chrono::milliseconds(20));
  std::vector<int> typed = Typed();
  ASSERT_GE(typed.size(), 4u);
  for (size_t i = 0; i < typed.size(); ++i) EXPECT_EQ(typed[i], i % 2 ? kKeyDown : 0xE0) << i;
}

// The menu's drawer: the lines it highlighted, in order.
std::vector<int> g_highlighted;
void RecordHighlight(int which, int col, int) {
  if (col) g_highlighted.push_back(which);
}

// Three seconds after it is installed, an Enter from the keyboard: a menu that never got the
// pad's Enter still comes back (with the wrong line), instead of waiting for ever.
int g_watchdog_ticks = 0;
void Watchdog() {
  if (++g_watchdog_ticks == 55) pc::Machine::Get().bios.Put(13, 0x1C);
  pc::BiosTimerHandler();
}

TEST_F(SdlPadsTest, TheMenusAnswerAPad) {
  Start();
  VirtualPad& pad = Plug();
  RunFor(std::chrono::milliseconds(50));
  Typed();
  // Down, down, up and a choice, each let go before the keyboard's repeat.
  for (SDL_GameControllerButton b : {SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                                     SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_A}) {
    pad.Button(b, true);
    RunFor(std::chrono::milliseconds(40));
    pad.Button(b, false);
    RunFor(std::chrono::milliseconds(40));
  }
  g_highlighted.clear();
  g_watchdog_ticks = 0;
  InterruptHandler old = getvect(8);
  setvect(8, &Watchdog);
  currentButton = 1;
  const int chosen = CheckSelection(3, &RecordHighlight);
  setvect(8, old);
  EXPECT_EQ(chosen, 2);
  EXPECT_EQ(g_highlighted, (std::vector<int>{2, 3, 2}));
  EXPECT_LT(g_watchdog_ticks, 55) << "the pad's Enter never came";
}

TEST_F(SdlPadsTest, APadSdlDoesNotKnowPlaysWithAMappingFromTheGamesFolder) {
  // A plain joystick of two axes and four buttons: no mapping of SDL's own fits it.
  SDL_InitSubSystem(SDL_INIT_JOYSTICK);
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  char guid[64];
  SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
  for (int i = 4; i < 8; ++i) guid[i] = '0';  // the name's checksum, 0 in mappings (any name)
  ASSERT_FALSE(SDL_IsGameController(index));
  // Its button 3 is the d-pad's up, as the file in the game's folder says.
  std::ofstream(pc::SdlPads::kMappingFile) << "# a pad of our own\n"
                                           << guid << ",Plain stick,a:b0,b:b1,dpup:b3,leftx:a0,lefty:a1,platform:Linux,\n";
  SDL_Joystick* stick = SDL_JoystickOpen(index);
  Start();
  InitKbd();
  RunFor(std::chrono::milliseconds(50));
  SDL_JoystickSetVirtualButton(stick, 3, 1);
  EXPECT_TRUE(RunUntil([] { return Key(kKeyA); }));
  SDL_JoystickSetVirtualButton(stick, 3, 0);
  EXPECT_TRUE(RunUntil([] { return !Key(kKeyA); }));
  KillKbd();
  SDL_JoystickClose(stick);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

TEST_F(SdlPadsTest, AMappingFileIsReadUpToItsLimitAndItsPadsMappedWhenPluggedIn) {
  // More lines than the limit holds, each a pad of its own (SDL takes minutes over them all),
  // and the plain stick's line first or past the limit. The stick is plugged in after the
  // start. A FIFO in the file's place is not waited on.
  struct Row {
    const char* name;
    bool first;   // the stick's line opens the file, else it comes after the limit
    bool fifo;
    bool mapped;
  };
  const Row rows[] = {{"its line first", true, false, true},
                      {"its line past the limit", false, false, false},
                      {"a FIFO", false, true, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    fs::remove(pc::SdlPads::kMappingFile);
    char filler[160];
    std::string others;
    for (int i = 0; others.size() <= pc::SdlPads::kMaxMappingBytes; ++i) {
      std::snprintf(filler, sizeof filler, "05000000%08x0000aaaa00000000,Pad %d,a:b0,b:b1,leftx:a0,lefty:a1,platform:Linux,\n", i, i);
      others += filler;
    }
    // The stick's GUID is known once it is attached; it goes at once, and comes back later.
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    char guid[64];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
    for (int i = 4; i < 8; ++i) guid[i] = '0';
    SDL_JoystickDetachVirtual(index);
    const std::string mine = std::string(guid) + ",Plain stick,a:b0,b:b1,dpup:b3,leftx:a0,lefty:a1,platform:Linux,\n";
    if (r.fifo) ASSERT_EQ(mkfifo(pc::SdlPads::kMappingFile, 0644), 0);
    else std::ofstream(pc::SdlPads::kMappingFile) << (r.first ? mine + others : others + mine);
    testing::internal::CaptureStderr();
    alarm(60);  // a hang guard
    Start();
    alarm(0);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string said = r.fifo ? "vumo: gamecontrollerdb.txt: not a regular file\n"
                                    : "vumo: gamecontrollerdb.txt: longer than 4194304 bytes: only its first 4 MB are read\n";
    EXPECT_NE(err.find(said), std::string::npos) << err;
    InitKbd();
    index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    RunFor(std::chrono::milliseconds(50));
    EXPECT_EQ(SDL_IsGameController(index) == SDL_TRUE, r.mapped);
    if (r.mapped) {
      SDL_JoystickSetVirtualButton(stick, 3, 1);
      EXPECT_TRUE(RunUntil([] { return Key(kKeyA); }));
      SDL_JoystickSetVirtualButton(stick, 3, 0);
      EXPECT_TRUE(RunUntil([] { return !Key(kKeyA); }));
    }
    KillKbd();
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
    pc::Machine::Get().host().Exiting(pc::Machine::Get());
    pc::Machine::Replace(nullptr);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  fs::remove(pc::SdlPads::kMappingFile);
}

TEST_F(SdlPadsTest, TheBindingsFileMovesAPlayersKeys) {
  std::ofstream("vumo-keys.txt") << "player1.up = W\nplayer1.down = nothing\n";
  testing::internal::CaptureStderr();
  Start();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("vumo: vumo-keys.txt:2: no key named \"nothing\"; player1.down stays on Z\n"), std::string::npos) << err;
  // The same line waits for the menus to show it, once.
  char note[128];
  EXPECT_EQ(hostnote(note, sizeof note), 64);
  EXPECT_STREQ(note, "vumo-keys.txt:2: no key named \"nothing\"; player1.down stays on Z");
  EXPECT_EQ(hostnote(note, sizeof note), 0);
  InitKbd();
  PushKey(SDL_SCANCODE_W, true);
  ASSERT_TRUE(RunUntil([] { return Key(kKeyA); }));
  PushKey(SDL_SCANCODE_W, false);
  ASSERT_TRUE(RunUntil([] { return !Key(kKeyA); }));
  // A sends nothing now; Z still plays down.
  PushKey(SDL_SCANCODE_A, true);
  PushKey(SDL_SCANCODE_Z, true);
  ASSERT_TRUE(RunUntil([] { return Key(kKeyZ); }));
  EXPECT_FALSE(Key(kKeyA));
  PushKey(SDL_SCANCODE_A, false);
  PushKey(SDL_SCANCODE_Z, false);
  ASSERT_TRUE(RunUntil([] { return !Key(kKeyZ); }));
  KillKbd();
}

// With player 2's up moved to O: in a match O plays it and cursor up sends nothing; in the
// menus (the system's handler in place) every key is the keyboard's own, so the cursor keys
// move the highlight and O types an o. Each row's key is followed by Z, a key the file
// leaves alone: once Z arrives, the row's key has been taken.
TEST_F(SdlPadsTest, MovedKeysPlayInAMatchAndTheMenusKeepTheKeyboardsOwn) {
  std::ofstream("vumo-keys.txt") << "player2.up = O\n";
  Start();
  struct Row {
    const char* when;
    bool match;
    SDL_Scancode key;
    std::vector<int> typed;  // menus: as getch gives them
    std::vector<int> held;   // match: the key table's entries down
  };
  const Row rows[] = {
      {"menus", false, SDL_SCANCODE_UP, {0xE0, kKeyUp}, {}},
      {"menus", false, SDL_SCANCODE_DOWN, {0xE0, kKeyDown}, {}},
      {"menus", false, SDL_SCANCODE_O, {'o'}, {}},
      {"match", true, SDL_SCANCODE_O, {}, {kKeyUp}},
      {"match", true, SDL_SCANCODE_UP, {}, {}},
      {"match", true, SDL_SCANCODE_DOWN, {}, {kKeyDown}},
      {"menus again", false, SDL_SCANCODE_O, {'o'}, {}},
      {"menus again", false, SDL_SCANCODE_UP, {0xE0, kKeyUp}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.when) + " " + SDL_GetScancodeName(r.key));
    if (r.match) InitKbd();
    else KillKbd();
    Typed();
    std::vector<int> typed;
    auto marker = [&](bool down) {
      if (r.match) return Key(kKeyZ) == down;
      for (int c : Typed()) typed.push_back(c);
      return !typed.empty() && typed.back() == 'z';
    };
    PushKey(r.key, true);
    PushKey(SDL_SCANCODE_Z, true);
    ASSERT_TRUE(RunUntil([&] { return marker(true); }));
    std::vector<int> held;
    for (int i = 0; i < kKeyCodes; ++i)
      if (keys[i] == 1 && i != kKeyZ) held.push_back(i);
    PushKey(r.key, false);
    PushKey(SDL_SCANCODE_Z, false);
    if (r.match) {
      ASSERT_TRUE(RunUntil([&] { return marker(false); }));
      EXPECT_EQ(held, r.held);
      EXPECT_TRUE(typed.empty());
    } else {
      typed.pop_back();  // the marker's z
      EXPECT_EQ(typed, r.typed);
      // Z once more: the releases have been taken too.
      PushKey(SDL_SCANCODE_Z, true);
      PushKey(SDL_SCANCODE_Z, false);
      std::vector<int> after;
      ASSERT_TRUE(RunUntil([&] {
        for (int c : Typed()) after.push_back(c);
        return !after.empty();
      }));
      EXPECT_EQ(after, std::vector<int>{'z'});
    }
  }
  KillKbd();
}

}  // namespace
