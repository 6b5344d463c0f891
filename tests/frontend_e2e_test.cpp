// End-to-end runs of the whole game on the headless front end as a player meets it: the
// menus, the options with the sound test, the help pages, a match and back, "EXIT" with its
// closing text and the settings file it leaves, and a second run that starts with them; a
// silent Sound Blaster refused by "DONE"; a stored card that does not answer; a settings file
// that cannot be written.
// Depends on: the game (VUMO_BINARY) and its data folder, tests/program_run.h (the runs, the
// screenshots and the palette file's colours), the game's font loader and text drawing (to
// know where a line's pixels lie). Owns: no globals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "screen/fonts.h"
#include "screen/sprites.h"
#include "tests/program_run.h"

namespace fs = std::filesystem;

namespace {

using vumo_test::Env;
using vumo_test::Picture;
using vumo_test::ReadFile;
using vumo_test::ReadPng;
using vumo_test::Result;
using vumo_test::Rgb;
using vumo_test::WriteFile;

constexpr int kMenuHighlight = 55, kMenuText = 60, kWarning = 65, kHeading = 126, kBorder = 64;

fs::path Scratch(const std::string& name) { return vumo_test::Scratch("front-", name); }

Result Play(const fs::path& dir, const std::string& script, Env env = {}) {
  return vumo_test::RunScript(VUMO_BINARY, dir, script, std::move(env));
}

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

// The palette file's colours as screenshots show them, and the small font's glyphs.
class Screen {
 public:
  Screen() { EXPECT_TRUE(LoadSolidFont(VUMO_DATA_DIR "/tiny.fnt", &font_)); }
  ~Screen() { FreeSpriteList(font_.head); }
  Rgb of(int index) const { return vumo_test::PaletteColour(index); }

  // The text drawn at (x, y) in the small font is on the picture in that colour.
  ::testing::AssertionResult Shows(const Picture& p, int x, int y, int colour, const char* text) {
    if (!p.ok) return ::testing::AssertionFailure() << "no picture";
    std::vector<char> mask(65536, 0);
    OutSolidText(x, y, text, &font_, 1, mask.data());
    int painted = 0;
    for (int i = 0; i < 64000; ++i) {
      if (!mask[static_cast<size_t>(i)]) continue;
      ++painted;
      if (p.at(i % 320, i / 320) != of(colour))
        return ::testing::AssertionFailure() << "\"" << text << "\" not in colour " << colour << " at (" << i % 320
                                             << ", " << i / 320 << ")";
    }
    if (!painted) return ::testing::AssertionFailure() << "\"" << text << "\" paints nothing";
    return ::testing::AssertionSuccess();
  }

 private:
  SolidFont font_{};
};

struct Wav {
  int rate = 0;
  std::vector<int16_t> s;
};

Wav ReadWav(const fs::path& p) {
  Wav w;
  const std::string d = ReadFile(p);
  if (d.size() < 44) return w;
  w.rate = static_cast<uint8_t>(d[24]) | static_cast<uint8_t>(d[25]) << 8 | static_cast<uint8_t>(d[26]) << 16;
  for (size_t i = 44; i + 1 < d.size(); i += 2)
    w.s.push_back(static_cast<int16_t>(static_cast<uint8_t>(d[i]) | static_cast<uint8_t>(d[i + 1]) << 8));
  return w;
}

size_t At(const Wav& w, int ms) { return std::min(w.s.size(), static_cast<size_t>(ms) * static_cast<size_t>(w.rate) / 1000); }

int Peak(const Wav& w, int from_ms, int to_ms) {
  int peak = 0;
  for (size_t i = At(w, from_ms); i < At(w, to_ms); ++i) peak = std::max(peak, std::abs(int{w.s[i]}));
  return peak;
}

constexpr int kLoud = 300;  // a sample louder than this is heard; the silence stays below 64

// The first and last heard sample between two times, in ms.
std::pair<double, double> HeardSpan(const Wav& w, int from_ms, int to_ms) {
  double first = -1, last = -1;
  for (size_t i = At(w, from_ms); i < At(w, to_ms); ++i)
    if (std::abs(int{w.s[i]}) > kLoud) {
      if (first < 0) first = 1000.0 * static_cast<double>(i) / w.rate;
      last = 1000.0 * static_cast<double>(i) / w.rate;
    }
  return {first, last};
}

// The samples of effect n of the sound file, around their silence (128).
std::vector<int> Effect(const fs::path& snd, int n) {
  const std::string d = ReadFile(snd);
  size_t at = 0;
  for (int i = 0; at + 8 <= d.size(); ++i) {
    const uint32_t length = static_cast<uint8_t>(d[at + 4]) | static_cast<uint8_t>(d[at + 5]) << 8 |
                            static_cast<uint8_t>(d[at + 6]) << 16 |
                            static_cast<uint32_t>(static_cast<uint8_t>(d[at + 7])) << 24;
    if (i == n) {
      std::vector<int> e;
      for (uint32_t k = 0; k < length && at + 8 + k < d.size(); ++k) e.push_back(static_cast<uint8_t>(d[at + 8 + k]) - 128);
      return e;
    }
    at += 8 + length;
  }
  return {};
}

constexpr double kTimerHz = 1193181.0 / 238;  // the rate the card is fed at, one sample a tick

// How well the capture from about at_ms on matches the effect played at the card's rate: the
// best normalised correlation over starts within 5 ms of at_ms (1 for the same wave).
double Match(const Wav& w, const std::vector<int>& effect, double at_ms) {
  const double step = w.rate / kTimerHz;
  double best = 0;
  const long centre = static_cast<long>(at_ms * w.rate / 1000);
  for (long start = centre - w.rate / 200; start <= centre + w.rate / 200; ++start) {
    double ew = 0, ee = 0, ww = 0;
    for (size_t k = 0; k < effect.size(); ++k) {
      const long i = start + static_cast<long>(static_cast<double>(k) * step + step / 2);
      if (i < 0 || static_cast<size_t>(i) >= w.s.size()) return best;
      ew += effect[k] * static_cast<double>(w.s[static_cast<size_t>(i)]);
      ee += effect[k] * static_cast<double>(effect[k]);
      ww += static_cast<double>(w.s[static_cast<size_t>(i)]) * w.s[static_cast<size_t>(i)];
    }
    if (ee > 0 && ww > 0) best = std::max(best, ew / std::sqrt(ee * ww));
  }
  return best;
}

TEST(FrontEnd, NewPlayerGoesThroughEveryMenuAndTheSettingsSurvive) {
  const fs::path dir = Scratch("new-player");
  fs::remove(dir / "vumo!.cfg");
  Screen s;
  const std::string script =
      "300 shot menu.png\n"
      "400 tap DOWN\n500 tap ENTER\n"                      // "OPTIONS"
      "600 shot options.png\n"
      "700 tap ENTER\n800 tap ENTER\n1000 tap ENTER\n"     // PC speaker, Blaster 210H, 220H
      "1100 shot options-sb.png\n"
      "1200 tap DOWN\n1300 tap DOWN\n1400 tap ENTER\n"     // "TEST SOUND"
      "3100 shot asked.png\n3200 tap SPACE\n"
      "3300 tap DOWN\n3400 tap ENTER\n"                    // "DONE"
      "3500 shot main-exit.png\n"
      "3600 tap UP\n3700 tap ENTER\n"                      // "HELP"
      "3900 shot help1.png\n4000 tap SPACE\n4200 shot help2.png\n4300 tap SPACE\n"
      "4500 shot help3.png\n4600 tap SPACE\n4800 shot help4.png\n4900 tap SPACE\n"
      "5000 shot main-help.png\n"
      "5100 tap UP\n5200 tap UP\n5300 tap ENTER\n"         // "NEW GAME"
      "5400 tap DOWN\n5500 tap DOWN\n5600 tap ENTER\n"     // the right side: the computer
      "5700 shot newgame.png\n"
      "5800 tap UP\n5900 tap UP\n6000 tap ENTER\n"         // "PLAY"
      "6500 press A\n7000 release A\n7500 shot match.png\n"
      "9000 tap ESC\n9500 tap Y\n"
      "10000 shot again.png\n"
      "10100 tap UP\n10200 tap ENTER\n";                   // "EXIT"
  Result r = Play(dir, script, {{"VUMO_CAPTURE", dir.string()}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  // The closing text, the beta sign in UTF-8, and the file with the choices made.
  EXPECT_EQ(r.out.rfind("\n\nThanks for playing V U M O  0.85 \xC3\x9F" "eta", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("the VUMO! team"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("not saved"), std::string::npos) << r.out;
  const std::string chosen = Bytes({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x02, 0, 0, 2, 0, 0, 0});
  EXPECT_EQ(ReadFile(dir / "vumo!.cfg"), chosen);

  // What the player saw.
  Picture menu = ReadPng(dir / "menu.png"), options = ReadPng(dir / "options.png"),
          sb = ReadPng(dir / "options-sb.png"), asked = ReadPng(dir / "asked.png"),
          mainExit = ReadPng(dir / "main-exit.png"), mainHelp = ReadPng(dir / "main-help.png"),
          newGame = ReadPng(dir / "newgame.png"), match = ReadPng(dir / "match.png"), again = ReadPng(dir / "again.png");
  EXPECT_TRUE(s.Shows(menu, 142, 160, kMenuHighlight, "NEW GAME"));
  EXPECT_TRUE(s.Shows(menu, 152, 184, kMenuText, "EXIT"));
  EXPECT_TRUE(s.Shows(menu, 20, 30, kMenuHighlight, "SORRY, THE MAIN MENU SCREEN IS STILL UNDER CONSTRUCTION"));
  EXPECT_TRUE(s.Shows(options, 144, 160, kMenuHighlight, "NO SOUND"));
  EXPECT_TRUE(s.Shows(options, 140, 168, kMenuText, "AUTO-DETECT"));
  EXPECT_TRUE(s.Shows(sb, 124, 160, kMenuHighlight, "SOUND BLASTER: 220H"));
  EXPECT_TRUE(s.Shows(asked, 60, 150, kMenuHighlight, "IF YOU DIDN'T HEAR ANYTHING SOMETHING IS WRONG!"));
  EXPECT_TRUE(s.Shows(asked, 60, 160, kMenuHighlight, "CHECK YOUR CONFIGURATION."));
  EXPECT_TRUE(s.Shows(mainExit, 152, 184, kMenuHighlight, "EXIT")) << "after DONE the main menu is on EXIT";
  EXPECT_TRUE(s.Shows(mainExit, 142, 160, kMenuText, "NEW GAME"));
  struct Page {
    const char* shot;
    int x, y;
    const char* heading;
  };
  for (const Page& p : {Page{"help1.png", 10, 55, "---THE KEYS---"}, Page{"help2.png", 10, 20, "---THE HAPPY HOUSE---"},
                        Page{"help3.png", 10, 30, "---THE BRICKS---"},
                        Page{"help4.png", 5, 20, "---MISCELLANEOUS INFORMATION---"}})
    EXPECT_TRUE(s.Shows(ReadPng(dir / p.shot), p.x, p.y, kHeading, p.heading)) << p.shot;
  EXPECT_TRUE(s.Shows(mainHelp, 152, 176, kMenuHighlight, "HELP")) << "back from help on HELP";
  EXPECT_TRUE(s.Shows(newGame, 116, 168, kMenuHighlight, "RIGHT: COMPUTER - EASY"));
  EXPECT_TRUE(s.Shows(newGame, 140, 160, kMenuText, "LEFT: HUMAN"));
  ASSERT_TRUE(match.ok);
  EXPECT_EQ(match.at(0, 100), s.of(kBorder)) << "a match, in its frame";
  EXPECT_EQ(match.at(160, 22), s.of(kBorder));
  EXPECT_TRUE(s.Shows(again, 142, 160, kMenuHighlight, "NEW GAME")) << "a cancelled match ends in the menus";

  // What the player heard: nothing until the Sound Blaster was chosen; its confirmation at
  // 220H; effect 13 whole in the test (its length, and its first note C5); the highlight's
  // tick after it; the help's page turns.
  Wav w = ReadWav(dir / "sound.wav");
  ASSERT_GT(w.rate, 0);
  EXPECT_LT(Peak(w, 0, 990), 64) << "no sound, the PC speaker and a silent card make no menu sound";
  EXPECT_GT(Peak(w, 1000, 1050), 1000) << "effect 10: the card at 220H answered";
  const auto [on, off] = HeardSpan(w, 1390, 3190);
  const std::vector<int> test = Effect(dir / "vumo!.snd", 13);
  const double length = 1000.0 * static_cast<double>(test.size()) / kTimerHz;
  EXPECT_GT(Match(w, test, on), 0.9) << "effect 13 whole, from " << on << " ms";
  EXPECT_LT(Match(w, Effect(dir / "vumo!.snd", 10), on), 0.5) << "and not another effect";
  EXPECT_LT(off - on, length) << "heard no longer than it is";
  EXPECT_GT(Peak(w, 3300, 3330), 1000) << "effect 9 as the highlight moves";
  EXPECT_GT(Peak(w, 4000, 4100), 1000) << "effect 11 as a page turns";

  // A second run starts with these settings: the right side a computer, the card at 220H
  // (heard at once), and ends without saving (a closed window).
  Result again2 = Play(dir,
                      "300 tap ENTER\n400 shot newgame2.png\n500 tap UP\n600 tap ENTER\n"
                      "700 tap DOWN\n800 tap ENTER\n900 shot options2.png\n1000 end\n",
                      {{"VUMO_CAPTURE", dir.string()}});
  ASSERT_EQ(again2.status, 0) << again2.err;
  EXPECT_TRUE(s.Shows(ReadPng(dir / "newgame2.png"), 116, 168, kMenuText, "RIGHT: COMPUTER - EASY"));
  EXPECT_TRUE(s.Shows(ReadPng(dir / "newgame2.png"), 152, 152, kMenuHighlight, "PLAY"));
  EXPECT_TRUE(s.Shows(ReadPng(dir / "options2.png"), 124, 160, kMenuHighlight, "SOUND BLASTER: 220H"));
  Wav w2 = ReadWav(dir / "sound.wav");
  EXPECT_GT(Peak(w2, 300, 400), 1000) << "effect 11 on NEW GAME, from the start";
  EXPECT_EQ(ReadFile(dir / "vumo!.cfg"), chosen);
}

TEST(FrontEnd, DoneRefusesASilentSoundBlasterWithAWarningThenLeaves) {
  const fs::path dir = Scratch("silent-card");
  fs::remove(dir / "vumo!.cfg");
  Screen s;
  Result r = Play(dir,
                 "100 tap DOWN\n200 tap ENTER\n"                  // "OPTIONS"
                 "300 tap ENTER\n400 tap ENTER\n"                 // PC speaker, Blaster 210H: none there
                 "500 shot blaster.png\n"
                 "600 tap UP\n700 tap ENTER\n800 shot warned.png\n"  // "DONE"
                 "900 tap SPACE\n1000 shot stayed.png\n"
                 "1100 tap ENTER\n1200 shot left.png\n"           // "DONE" again
                 "1300 tap ENTER\n",                              // "EXIT"
                 {{"VUMO_SB", "none"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(s.Shows(ReadPng(dir / "blaster.png"), 124, 160, kMenuHighlight, "SOUND BLASTER: 210H"));
  EXPECT_TRUE(s.Shows(ReadPng(dir / "warned.png"), 100, 150, kWarning, "WARNING: SOUND BLASTER NOT DETECTED!"));
  EXPECT_TRUE(s.Shows(ReadPng(dir / "stayed.png"), 152, 184, kMenuHighlight, "DONE"));
  EXPECT_TRUE(s.Shows(ReadPng(dir / "stayed.png"), 144, 160, kMenuText, "NO SOUND"));
  EXPECT_TRUE(s.Shows(ReadPng(dir / "left.png"), 152, 184, kMenuHighlight, "EXIT"));
  // No sound, the probe's failure and the port probed, as the options left them.
  EXPECT_EQ(ReadFile(dir / "vumo!.cfg"), Bytes({0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x02, 0, 0, 0, 0, 0, 0}));
}

TEST(FrontEnd, AStoredBlasterThatDoesNotAnswerStartsSilentAndExitKeepsItsPort) {
  const fs::path dir = Scratch("stored-card");
  Screen s;
  const std::string stored = Bytes({1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x02, 0, 0, 2, 0, 0, 0});
  WriteFile(dir / "vumo!.cfg", stored);
  Result r = Play(dir, "100 tap DOWN\n200 tap ENTER\n300 shot options.png\n400 tap UP\n500 tap ENTER\n600 tap ENTER\n",
                 {{"VUMO_SB", "none"}, {"VUMO_CAPTURE", dir.string()}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(s.Shows(ReadPng(dir / "options.png"), 144, 160, kMenuHighlight, "NO SOUND"));
  std::string want = stored;
  want[16] = 0;  // no sound, at the port stored
  EXPECT_EQ(ReadFile(dir / "vumo!.cfg"), want);
  EXPECT_LT(Peak(ReadWav(dir / "sound.wav"), 0, 600), 64);
}

TEST(FrontEnd, ASettingsFileThatCannotBeReadIsLeftAsItWasAndTheClosingTextSaysSo) {
  const fs::path dir = Scratch("unreadable");
  fs::remove(dir / "vumo!.cfg");
  fs::create_directory(dir / "vumo!.cfg");  // where the settings would be
  fs::create_directory(dir / "vumo!.cfg.tmp");  // and where their new copy once went: no harm now
  Result r = Play(dir, "100 tap UP\n200 tap ENTER\n");  // "EXIT"
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("vumo!.cfg: Is a directory: the settings cannot be read", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\n\nThanks for playing V U M O  0.85 \xC3\x9F" "eta"), std::string::npos) << r.out;
  const std::string line = "Your settings were not saved: vumo!.cfg could not be read at the start, so it is left as it was.\n";
  ASSERT_GE(r.out.size(), line.size());
  EXPECT_EQ(r.out.substr(r.out.size() - line.size()), line);
  EXPECT_TRUE(fs::is_directory(dir / "vumo!.cfg"));
}

}  // namespace
