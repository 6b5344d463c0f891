// The fixture of the tests of the game's own code (screen, sprites, fonts, blits, keyboard,
// timer, sound): a fresh machine on the test front end for every test, the game's globals
// back to their start-up values, an 84000-byte Vaddr2, and builders of the game's binary
// files (sprite and font records, effect files) in a scratch folder of the test's own; and
// the setups several test files share: silent effects on the Sound Blaster, a ball placed
// by the ball rule, a font of numbered glyphs, the real sprite file as the game's list, and
// a keyboard handler around the game's that keeps the palette and the screen at the first key
// press.
// Depends on: tests/test_host.h, tests/scratch.h (the scratch folder), the game's headers.
// Owns: g_capture, that handler's record (Vaddr2 is the game's; the fixture only allocates it).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/config.h"
#include "game/state.h"
#include "input/keyboard.h"
#include "input/timer.h"
#include "screen/blit.h"
#include "screen/fonts.h"
#include "screen/screen.h"
#include "screen/sprites.h"
#include "sound/sound.h"
#include "tests/scratch.h"
#include "tests/test_host.h"

namespace vumo_test {

constexpr pc::Cycles kTick = 238;                     // cycles of one tick of the game's timer
constexpr int kGameTimerHz = 5000;                    // the rate the game asks of InitTimer
constexpr uint64_t kTickLimit = 1000000;              // a wait for more ticks than this is stuck
constexpr int kPaletteBytes = 768;                    // the 256 colour registers, r g b each

// ---- Binary files -------------------------------------------------------------------------

inline void PutU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// One record of a sprite or font file. size_of_data < 0 stores width x height; pixels are
// written as given, so a record can say one thing and hold another.
struct SpriteRecord {
  uint32_t width;
  uint32_t height;
  std::string name;
  std::vector<uint8_t> pixels;
  int64_t size_of_data = -1;
};

// Width x height pixels numbered from first: distinct, none of them 0.
inline std::vector<uint8_t> Numbered(uint32_t width, uint32_t height, uint8_t first) {
  std::vector<uint8_t> p(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(1 + (first + i) % 255);
  return p;
}

inline std::string SpriteFileBytes(const std::vector<SpriteRecord>& records) {
  std::string out;
  for (const SpriteRecord& r : records) {
    PutU32(&out, r.width);
    PutU32(&out, r.height);
    char name[kSpriteNameBytes] = {};
    std::strncpy(name, r.name.c_str(), kSpriteNameBytes - 1);
    out.append(name, kSpriteNameBytes);
    PutU32(&out, static_cast<uint32_t>(r.size_of_data < 0 ? static_cast<int64_t>(r.width) * r.height
                                                          : r.size_of_data));
    out.append(reinterpret_cast<const char*>(r.pixels.data()), r.pixels.size());
  }
  return out;
}

// One effect of a sound file: its stored rate and samples; length < 0 stores samples.size().
struct SoundRecord {
  int32_t freq;
  std::vector<uint8_t> samples;
  int64_t length = -1;
};

inline std::string SoundFileBytes(const std::vector<SoundRecord>& records) {
  std::string out;
  for (const SoundRecord& r : records) {
    PutU32(&out, static_cast<uint32_t>(r.freq));
    PutU32(&out, static_cast<uint32_t>(r.length < 0 ? static_cast<int64_t>(r.samples.size()) : r.length));
    out.append(reinterpret_cast<const char*>(r.samples.data()), r.samples.size());
  }
  return out;
}

// A one-entry sprite of the given pixels, freed with the test.
struct SpriteDeleter {
  void operator()(SpriteListStruct* s) const { ::FreeSpriteList(s); }
};
using OwnedSprite = std::unique_ptr<SpriteListStruct, SpriteDeleter>;

inline OwnedSprite MakeSprite(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels) {
  SpriteList s = nullptr;
  if (!InitSpriteList(width, height, &s)) {
    ADD_FAILURE() << "no sprite of " << width << " x " << height;
    return nullptr;
  }
  std::memcpy(s->data, pixels.data(), std::min<size_t>(pixels.size(), static_cast<size_t>(width) * height));
  return OwnedSprite(s);
}

constexpr int kFontGlyphs = 90;  // character codes 1 to 90

// A font whose glyph for code n shows n's bits under a full top row, so that any two
// characters differ and every glyph has pixels.
inline void BuildFont(SolidFont* font, int width, int height) {
  SpriteList head = nullptr;
  ASSERT_EQ(InitSpriteList(width, height, &head), True);
  SpriteList cur = head;
  for (int code = 1; code <= kFontGlyphs; ++code) {
    if (code > 1) {
      ASSERT_EQ(AddToSpriteList(width, height, &cur), True);
    }
    for (int k = 0; k < width * height; ++k)
      cur->data[k] = (k < width || ((code >> ((k - width) % 7)) & 1)) ? 1 : 0;
  }
  font->head = font->current = head;
  font->width = static_cast<char>(width);
  font->height = static_cast<char>(height);
}

// ---- The field, sound and balls ----------------------------------------------------------

// An empty field: no balls, paddles, bricks or goal bricks, and every count and limit 0.
inline void ClearField() {
  for (PosStruct& b : Ball) b = PosStruct{};
  for (PlayerInfoStruct& p : Player) p = PlayerInfoStruct{};
  for (BrickStruct& b : Brick) b = BrickStruct{};
  for (BrickStruct& b : GoalBrick) b = BrickStruct{};
  Max = MaxStruct{};
}

constexpr int kNoSound = -1;  // CurrentMonoWave.which before anything plays

// Every effect a silent 4-byte one, played on the Sound Blaster, so that what played last
// shows in CurrentMonoWave (the fixture's TearDown frees them).
inline void SilentEffects() {
  OrvoConfig.SoundType = 2;
  for (int n = 0; n < TotalSounds; ++n) {
    delete[] MonoWave[n].data;  // a second call in one test replaces the first's
    MonoWave[n].dataLength = 4;
    MonoWave[n].data = new char[4]();
  }
}

// A permanent 4 x 4 ball in slot n at (x, y), its centre by the ball rule, moving by (sx, sy).
inline PosStruct& PlaceBall(int n, real x, real y, real sx, real sy) {
  PosStruct& b = Ball[n];
  b = PosStruct{};
  b.x = x;
  b.y = y;
  b.cx = x + 2;
  b.cy = y + 2;
  b.sx = sx;
  b.sy = sy;
  b.width = 4;
  b.height = 4;
  b.ttl = -1;
  return b;
}

// ---- The first key press ----------------------------------------------------------------

// What the palette and the display were, and when, at the first key press that the game's
// keyboard handler took while SpyKbd stood in its place (setvect(9, &SpyKbd)).
struct KeyPressCapture {
  bool taken = false;
  pc::Cycles when = 0;
  std::array<uint8_t, kPaletteBytes> dac{};
  std::vector<char> screen;
};
inline KeyPressCapture g_capture;  // SpyKbd's; a test clears it before the key it watches

// The game's keyboard handler, then the capture at the first press it took.
inline void SpyKbd() {
  Kbd_Rtn();
  if (KeyPressed == 1 && !g_capture.taken) {
    g_capture.taken = true;
    g_capture.when = Now();
    g_capture.dac = M().vga.dac();
    g_capture.screen.assign(SegA000, SegA000 + kFrameBytes);
  }
}

// ---- Buffers ----------------------------------------------------------------------------

constexpr uint8_t kSentinel = 0x5A;  // what untouched bytes hold
constexpr int kGuard = 4096;         // bytes before and after a guarded buffer

// A buffer of the given size with guard bytes on both sides, all set to kSentinel.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(int bytes) : bytes_(bytes), block_(static_cast<size_t>(bytes) + 2 * kGuard, kSentinel) {}
  char* data() { return reinterpret_cast<char*>(block_.data() + kGuard); }
  // The byte at offset from the buffer's start; negative and past-the-end offsets reach the guards.
  uint8_t at(long offset) const { return block_[static_cast<size_t>(kGuard + offset)]; }
  long first() const { return -kGuard; }
  long end() const { return bytes_ + kGuard; }
  void Fill(uint8_t v) { std::fill(block_.begin(), block_.end(), v); }

 private:
  int bytes_;
  std::vector<uint8_t> block_;
};

// Compares bytes from..to-1, got(i) against want(i): success, or the first difference.
template <typename Got, typename Want>
::testing::AssertionResult SameBytes(long from, long to, Got got, Want want) {
  for (long i = from; i < to; ++i) {
    const int g = got(i), w = want(i);
    if (g != w)
      return ::testing::AssertionFailure() << "byte " << i << " (row " << (i >= 0 ? i / 320 : -1) << ", column "
                                           << (i >= 0 ? i % 320 : i) << ") is " << g << ", not " << w;
  }
  return ::testing::AssertionSuccess();
}

// ---- The fixture --------------------------------------------------------------------------

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A machine to put the handlers of an earlier test back on, then a pristine one.
    InstallMachine(config());
    KillKbd();
    KillTimer();
    host_ = &InstallMachine(config());
    for (int i = 0; i < kKeyCodes; ++i) keys[i] = 0;
    KeyPressed = 0;
    GameCounter = 0;
    GlobalCounter = 0;
    Int0x8Counter = 0;
    ClkTicks = 0;
    OldInt0x8 = nullptr;
    OldInt0x9 = nullptr;
    CurrentMonoWave.currentPos = 0;
    CurrentMonoWave.which = 0;
    CurrentMonoWave.done = True;
    FreeSounds();
    OrvoConfig = OrvoConfigStruct{};
    SB_Port = 0x220;
    EraseColor = 70;
    vaddr2_.reset(new char[kVaddr2Bytes]());
    Vaddr2 = vaddr2_.get();
    dir_ = ScratchFolder("game-" + TestName());
  }

  void TearDown() override {
    KillKbd();
    KillTimer();
    CurrentMonoWave.done = True;
    FreeSounds();
    Vaddr2 = nullptr;
    vaddr2_.reset();
    pc::Machine::Replace(nullptr);
    std::filesystem::remove_all(dir_);
  }

  virtual pc::MachineConfig config() const { return pc::MachineConfig{}; }
  TestHost& host() { return *host_; }

  // Writes bytes to a file of the test's scratch folder and returns its path.
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::filesystem::path p = dir_ / name;
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }
  std::string MissingFile() const { return (dir_ / "no-such-file").string(); }

  // Halts until the game's timer has ticked n more times; false if the ticks stopped.
  static bool WaitTicks(int n) {
    const int32_t target = GameCounter + n;
    for (uint64_t i = 0; GameCounter < target; ++i) {
      if (i == kTickLimit) {
        ADD_FAILURE() << "the timer stopped at GameCounter " << GameCounter;
        return false;
      }
      Halt();
    }
    return true;
  }

  static void FreeSounds() {
    for (MonoWaveStruct& w : MonoWave) {
      delete[] w.data;
      w = MonoWaveStruct{};
    }
  }

 private:
  static std::string TestName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "-" + info->name();
  }

  TestHost* host_ = nullptr;
  std::unique_ptr<char[]> vaddr2_;
  std::filesystem::path dir_;
};

// The game's sprite file as the build wrote it, as the game's list (SpriteHead, Sprite) for
// one test.
class SpriteFileTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    SpriteList cursor = nullptr, head = nullptr;
    ASSERT_TRUE(LoadSprite(VUMO_DATA_DIR "/vumo.spr", &cursor, &head)) << "status " << SprStatus;
    SpriteHead = head;
    Sprite = cursor;
  }
  void TearDown() override {
    FreeSpriteList(SpriteHead);
    SpriteHead = Sprite = nullptr;
    GameTest::TearDown();
  }
};

}  // namespace vumo_test
