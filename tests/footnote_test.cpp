// The front end's lines at the foot of the menus: cut at blanks into lines of the screen's
// width, in the menus' capitals, each shown for exactly its ticks of the BIOS clock and then
// the next, and none at all when the front end has nothing to say.
// Depends on: frontend/footnote.h, screen/fonts.h, screen/screen.h, tests/test_host.h, the build's tiny font
// (VUMO_DATA_DIR). Owns: no globals.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/colours.h"
#include "frontend/footnote.h"
#include "screen/fonts.h"
#include "screen/screen.h"
#include "tests/test_host.h"

namespace vumo_test {
namespace {

// A front end with lines for the player.
class NoteHost : public TestHost {
 public:
  bool TakeNote(std::string* line) override {
    if (notes.empty()) return false;
    *line = notes.front();
    notes.pop_front();
    return true;
  }
  std::deque<std::string> notes;
};

class FootNoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto host = std::make_unique<NoteHost>();
    host_ = host.get();
    pc::Machine::Replace(std::make_unique<pc::Machine>(pc::MachineConfig{}, std::move(host)));
    ASSERT_TRUE(LoadSolidFont(VUMO_DATA_DIR "/tiny.fnt", &TinyFont));
    std::memset(SegA000, 0, kFrameBytes);
    // Whatever an earlier test left on show goes first.
    while (Shown() != "") RunTicks(kFootNoteTicks);
  }
  void TearDown() override {
    FreeSpriteList(TinyFont.head);
    TinyFont = SolidFont{};
    pc::Machine::Replace(nullptr);
  }
  // The foot's rows as they are, and as they are with text drawn on a black screen.
  static std::vector<char> Foot(const char* screen) {
    return std::vector<char>(screen + kFootNoteY * kScreenWidth, screen + (kFootNoteY + 6) * kScreenWidth);
  }
  static std::vector<char> Drawn(const std::string& text) {
    std::vector<char> screen(kFrameBytes, 0);
    OutSolidText(4, kFootNoteY, text.c_str(), &TinyFont, static_cast<char>(kMenuWarning), screen.data());
    return Foot(screen.data());
  }
  // Which of the expected lines the foot shows: the text, "" for a black foot, "?" else.
  std::string Shown() const {
    const std::vector<char> foot = Foot(SegA000);
    if (foot == std::vector<char>(foot.size(), 0)) return "";
    for (const std::string& l : expected_)
      if (foot == Drawn(l)) return l;
    return "?";
  }
  // n BIOS clock ticks, the menus' wait looking at the foot after every Halt (unless in a
  // match, which never looks).
  static void RunTicks(uint32_t n, bool menus = true) {
    const uint32_t start = biostime();
    while (biostime() - start < n) {
      Halt();
      if (menus) FootNoteTick();
    }
  }

  NoteHost* host_ = nullptr;
  std::vector<std::string> expected_;
};

TEST_F(FootNoteTest, EachLineStaysItsTicksThenTheNextComesThenNone) {
  host_->notes = {
      "vumo-keys.txt:3: no key named \"W2\"; player1.up stays on A",
      // Longer than a line: cut at the last blank that fits.
      "vumo-keys.txt:2: no player key \"player3.up\" (the six are player1.up, player1.down, "
      "player1.pullback, player2.up, player2.down, player2.pullback); the line is ignored",
      // A byte the font has no glyph for.
      "tab\there",
  };
  expected_ = {
      "VUMO-KEYS.TXT:3: NO KEY NAMED \"W2\"; PLAYER1.UP STAYS ON A",
      "VUMO-KEYS.TXT:2: NO PLAYER KEY \"PLAYER3.UP\" (THE SIX ARE PLAYER1.UP,",
      "PLAYER1.DOWN, PLAYER1.PULLBACK, PLAYER2.UP, PLAYER2.DOWN, PLAYER2.PULLBACK);",
      "THE LINE IS IGNORED",
      "TAB?HERE",
  };
  for (const std::string& l : expected_) ASSERT_LE(l.size(), static_cast<size_t>(kFootNoteChars)) << l;
  TakeFootNotes();
  EXPECT_TRUE(host_->notes.empty());
  for (const std::string& line : expected_) {
    SCOPED_TRACE(line);
    EXPECT_EQ(Shown(), line);
    RunTicks(kFootNoteTicks - 1);
    EXPECT_EQ(Shown(), line);
    // A cleared menu screen gets it back.
    std::memset(SegA000, 0, kFrameBytes);
    DrawFootNote();
    EXPECT_EQ(Shown(), line);
    RunTicks(1);
  }
  EXPECT_EQ(Shown(), "");
  DrawFootNote();
  EXPECT_EQ(Shown(), "");
}

// A match started while a line was on show: when the menus open again, it has its time anew.
TEST_F(FootNoteTest, TheMenusOpeningAgainGiveTheLineOnShowItsTimeAgain) {
  host_->notes = {"first", "second"};
  expected_ = {"FIRST", "SECOND"};
  TakeFootNotes();
  RunTicks(kFootNoteTicks - 1);
  std::memset(SegA000, 0, kFrameBytes);  // the match
  RunTicks(kFootNoteTicks, false);
  TakeFootNotes();
  DrawFootNote();
  RunTicks(kFootNoteTicks - 1);
  EXPECT_EQ(Shown(), "FIRST");
  RunTicks(1);
  EXPECT_EQ(Shown(), "SECOND");
}

TEST_F(FootNoteTest, NothingToSayDrawsNothing) {
  TakeFootNotes();
  DrawFootNote();
  RunTicks(kFootNoteTicks + 1);
  EXPECT_EQ(Shown(), "");
}

}  // namespace
}  // namespace vumo_test
