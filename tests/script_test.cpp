// Key scripts of the headless front end: what good lines turn into, how bad lines are
// reported, the US layout behind "type", and the host's timing of scripted input.
// Depends on: platform/headless (script, host), platform/machine.h, bios.h. Owns: no globals.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/script.h"
#include "platform/machine.h"
#include "tests/scratch.h"

namespace {

using pc::ScriptEvent;
using Kind = pc::ScriptEvent::Kind;

constexpr pc::KeyCode kShift = 0x2A;

struct Expected {
  uint64_t ms;
  Kind kind;
  pc::KeyCode key;
  const char* shot;
};

pc::Script Parse(const std::string& text) {
  std::istringstream in(text);
  pc::Script script;
  std::string error;
  EXPECT_TRUE(pc::ParseScript(in, "s.txt", &script, &error)) << text << " -> " << error;
  return script;
}

struct GoodCase {
  const char* text;
  std::vector<Expected> events;
};

TEST(ScriptParse, GoodScriptsBecomeTimeOrderedEvents) {
  const GoodCase cases[] = {
      {"100 press A\n200 release a\n", {{100, Kind::kPress, 0x1E, ""}, {200, Kind::kRelease, 0x1E, ""}}},
      // Names and scan codes as the keyboard knows them.
      {"1 press ESC\n2 press UP\n3 press F12\n4 press KP8\n5 press 0x1E\n6 press 0xE048\n7 press capslock\n",
       {{1, Kind::kPress, 0x01, ""},
        {2, Kind::kPress, 0xE048, ""},
        {3, Kind::kPress, 0x58, ""},
        {4, Kind::kPress, 0x48, ""},
        {5, Kind::kPress, 0x1E, ""},
        {6, Kind::kPress, 0xE048, ""},
        {7, Kind::kPress, 0x3A, ""}}},
      {"10 tap ESC\n", {{10, Kind::kPress, 0x01, ""}, {60, Kind::kRelease, 0x01, ""}}},
      // A long tap's release falls after later lines; equal times keep their written order.
      {"10 tap SPACE 200\n100 press B\n210 press C\n",
       {{10, Kind::kPress, 0x39, ""},
        {100, Kind::kPress, 0x30, ""},
        {210, Kind::kRelease, 0x39, ""},
        {210, Kind::kPress, 0x2E, ""}}},
      {"10 tap Z 0\n", {{10, Kind::kPress, 0x2C, ""}, {10, Kind::kRelease, 0x2C, ""}}},
      // Comments, blank lines, spaces and DOS line ends.
      {"# a comment\n\n   \n  5   press   A   # note\r\n\t7 release A\r\n",
       {{5, Kind::kPress, 0x1E, ""}, {7, Kind::kRelease, 0x1E, ""}}},
      {"5 press A\n5 release A\n", {{5, Kind::kPress, 0x1E, ""}, {5, Kind::kRelease, 0x1E, ""}}},
      // Shift for capitals and shifted symbols, a key every 60 ms held 30.
      {"0 type Hi!\n",
       {{0, Kind::kPress, kShift, ""},
        {0, Kind::kPress, 0x23, ""},
        {30, Kind::kRelease, 0x23, ""},
        {30, Kind::kRelease, kShift, ""},
        {60, Kind::kPress, 0x17, ""},
        {90, Kind::kRelease, 0x17, ""},
        {120, Kind::kPress, kShift, ""},
        {120, Kind::kPress, 0x02, ""},
        {150, Kind::kRelease, 0x02, ""},
        {150, Kind::kRelease, kShift, ""}}},
      {"1000 type a b  # trailing spaces and comment dropped\n",
       {{1000, Kind::kPress, 0x1E, ""},
        {1030, Kind::kRelease, 0x1E, ""},
        {1060, Kind::kPress, 0x39, ""},
        {1090, Kind::kRelease, 0x39, ""},
        {1120, Kind::kPress, 0x30, ""},
        {1150, Kind::kRelease, 0x30, ""}}},
      {"500 shot Title-1_b.v2.png\n600 end\n",
       {{500, Kind::kShot, 0, "Title-1_b.v2.png"}, {600, Kind::kEnd, 0, ""}}},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.text);
    pc::Script s = Parse(c.text);
    ASSERT_EQ(s.events.size(), c.events.size());
    for (size_t i = 0; i < c.events.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(s.events[i].ms, c.events[i].ms);
      EXPECT_EQ(s.events[i].kind, c.events[i].kind);
      EXPECT_EQ(s.events[i].key, c.events[i].key);
      EXPECT_EQ(s.events[i].shot, c.events[i].shot);
    }
    EXPECT_EQ(s.last_ms, c.events.back().ms);
    EXPECT_EQ(s.has_end, c.events.back().kind == Kind::kEnd);
  }
}

TEST(ScriptParse, EmptyScriptHasNothingToDo) {
  pc::Script s = Parse("# only a comment\n\n");
  EXPECT_TRUE(s.events.empty());
  EXPECT_FALSE(s.has_end);
  EXPECT_EQ(s.last_ms, 0u);
}

struct BadCase {
  const char* text;
  int line;
  const char* what;  // a word the message must hold
};

TEST(ScriptParse, BadLinesNameTheirLine) {
  const BadCase cases[] = {
      {"abc press A\n", 1, "time"},
      {"-5 press A\n", 1, "time"},
      {"1.5 press A\n", 1, "time"},
      {"99999999999999 press A\n", 1, "time"},
      {"1000000000001 press A\n", 1, "time"},
      {"+5 press A\n", 1, "time"},
      {"0x10 press A\n", 1, "time"},
      {"10 tap A -5\n", 1, "hold"},
      {"10 tap A +5\n", 1, "hold"},
      {"10 press 0x+1E\n", 1, "0x+1E"},
      {"10 press 0x-1\n", 1, "0x-1"},
      {"10 press A\n5 press B\n", 2, "backwards"},
      {"# header\n\n10 press A\n\n10 press NOSUCHKEY\n", 5, "NOSUCHKEY"},
      {"10 press 0x80\n", 1, "0x80"},
      {"10 press\n", 1, "press"},
      {"10 press A B\n", 1, "press"},
      {"10 release\n", 1, "release"},
      {"10 tap\n", 1, "tap"},
      {"10 tap A 5x\n", 1, "hold"},
      {"10 tap A 5 6\n", 1, "tap"},
      {"10 jump A\n", 1, "jump"},
      {"10\n", 1, "command"},
      {"10 type\n", 1, "text"},
      {"10 type a\tb\n", 1, "type"},
      {"10 type caf\xc3\xa9\n", 1, "type"},
      {"10 shot ../up.png\n", 1, "name"},
      {"10 shot dir/a.png\n", 1, "name"},
      {"10 shot a.jpg\n", 1, "name"},
      {"10 shot .png\n", 1, "name"},
      {"10 shot .hidden.png\n", 1, "name"},
      {"10 shot a b.png\n", 1, "shot"},
      {"10 shot\n", 1, "shot"},
      {"10 shot a.png\n20 shot a.png\n", 2, "a.png"},
      {"10 end\n20 press A\n", 2, "end"},
      {"10 end now\n", 1, "end"},
      {"PRESS 10 A\n", 1, "time"},
      {"10 PRESS A\n", 1, "PRESS"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::istringstream in(c.text);
    pc::Script script;
    std::string error;
    ASSERT_FALSE(pc::ParseScript(in, "keys.txt", &script, &error));
    std::string where = "keys.txt:" + std::to_string(c.line) + ": ";
    EXPECT_EQ(error.compare(0, where.size(), where), 0) << error;
    EXPECT_NE(error.find(c.what), std::string::npos) << error;
  }
}

TEST(ScriptParse, MissingFileIsAnError) {
  pc::Script script;
  std::string error;
  EXPECT_FALSE(pc::ReadScript("/nonexistent/keys.txt", &script, &error));
  EXPECT_NE(error.find("/nonexistent/keys.txt"), std::string::npos);
}

// Every printable character "type" takes must come out of the BIOS keyboard buffer as
// itself: the script's layout and the keyboard handler's agree.
TEST(ScriptType, EveryPrintableCharacterReachesTheBiosAsItself) {
  for (int c = 0x20; c < 0x7F; ++c) {
    SCOPED_TRACE(c);
    pc::KeyCode key = 0;
    bool shift = false;
    ASSERT_TRUE(pc::KeyOfCharacter(static_cast<char>(c), &key, &shift));
    ASSERT_LT(key, 0x80);
    pc::Bios bios;
    if (shift) bios.ScanCode(kShift);
    bios.ScanCode(static_cast<uint8_t>(key));
    bios.ScanCode(static_cast<uint8_t>(key | 0x80));
    if (shift) bios.ScanCode(kShift | 0x80);
    EXPECT_EQ(bios.Get(), c);
    EXPECT_FALSE(bios.HasPending());
  }
  pc::KeyCode key = 0;
  bool shift = false;
  EXPECT_FALSE(pc::KeyOfCharacter('\t', &key, &shift));
  EXPECT_FALSE(pc::KeyOfCharacter('\n', &key, &shift));
}

// The host on a machine of the test's own: the clock is moved by hand, as Halt moves it.
class ScriptedHost : public ::testing::Test {
 protected:
  void Start(const std::string& text) {
    pc::HeadlessSettings settings;
    settings.capture_dir = dir_.string();
    settings.has_script = true;
    settings.script = Parse(text);
    std::string error;
    std::unique_ptr<pc::Host> host = pc::CreateHeadlessHost(settings, &error);
    ASSERT_TRUE(host) << error;
    pc::MachineConfig config;
    host->Configure(config);
    EXPECT_EQ(config.bios_ticks, pc::MachineConfig::kHeadlessBiosTicks);
    m_ = std::make_unique<pc::Machine>(config, std::move(host));
  }
  // Moves the machine to t and lets the host take its input, as Halt does.
  void At(pc::Cycles t) {
    m_->clock.JumpTo(t);
    m_->host().Poll(*m_);
  }
  pc::Host& host() { return m_->host(); }
  std::unique_ptr<pc::Machine> m_;
  const std::filesystem::path dir_ = vumo_test::ScratchFolder("scripted-host");
};

TEST_F(ScriptedHost, InputGoesInAtItsCycleAndHaltIsToldWhen) {
  std::string shot = (dir_ / "scripted-host.png").string();
  std::remove(shot.c_str());
  Start("100 tap A 20\n150 shot scripted-host.png\n");
  const pc::KeyCode a = 0x1E;
  EXPECT_FALSE(host().real_clock());
  EXPECT_FALSE(host().wants_audio());
  EXPECT_EQ(host().NextInput(*m_), pc::MsToCycles(100));
  At(pc::MsToCycles(100) - 1);
  EXPECT_FALSE(m_->kbc.Held(a));
  At(pc::MsToCycles(100));
  EXPECT_TRUE(m_->kbc.Held(a));
  EXPECT_EQ(host().NextInput(*m_), pc::MsToCycles(120));
  At(pc::MsToCycles(120));
  EXPECT_FALSE(m_->kbc.Held(a));
  // Screenshots are no reason to stop: Halt is not told of them, Poll takes them when due.
  At(pc::MsToCycles(150) - 1);
  EXPECT_NE(access(shot.c_str(), F_OK), 0);
  At(pc::MsToCycles(150));
  EXPECT_EQ(access(shot.c_str(), F_OK), 0);
  // Out of lines: the program gets a second more, then is ended with status 3.
  EXPECT_EQ(host().NextInput(*m_), pc::MsToCycles(150) + pc::MsToCycles(1000));
  EXPECT_EQ(host().ExitOverride(), -1);
  At(pc::MsToCycles(150) + pc::MsToCycles(1000) - 1);
  EXPECT_EQ(host().ExitOverride(), -1);
  At(pc::MsToCycles(150) + pc::MsToCycles(1000));
  EXPECT_EQ(host().ExitOverride(), 3);
  EXPECT_EQ(host().NextInput(*m_), UINT64_MAX);
}

TEST_F(ScriptedHost, EventsAlreadyDueAllGoInAtOnePoll) {
  Start("10 press A\n20 press B\n30 release A\n40 end\n");
  At(pc::MsToCycles(35));
  EXPECT_FALSE(m_->kbc.Held(0x1E));
  EXPECT_TRUE(m_->kbc.Held(0x30));
  EXPECT_EQ(host().NextInput(*m_), pc::MsToCycles(40));
  At(pc::MsToCycles(40));
  // A script with an end never runs out.
  EXPECT_EQ(host().NextInput(*m_), UINT64_MAX);
  EXPECT_EQ(host().ExitOverride(), -1);
}

}  // namespace
