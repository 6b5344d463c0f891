// The recording's format: what the writer puts down the reader takes back, and the reader
// refuses what is not a recording with the file and line of the fault.
// Depends on: platform/recording.h, platform/sblaster.h, GoogleTest. Owns: no globals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/recording.h"
#include "platform/sblaster.h"

#ifndef VUMO_TEST_TMP
#define VUMO_TEST_TMP "/tmp"
#endif

namespace {

namespace fs = std::filesystem;
using pc::RecordedInput;

fs::path Scratch(const char* name) {
  fs::path p = fs::path(VUMO_TEST_TMP) / (std::string("recording-") + name);
  fs::remove(p);
  return p;
}

TEST(Recording, WhatIsWrittenReadsBack) {
  const fs::path path = Scratch("round-trip.rec");
  std::string error;
  {
    pc::RecordingWriter w;
    ASSERT_TRUE(w.Open(path.string(), 1234567, pc::SoundBlaster::kNoCard, &error)) << error;
    RecordedInput down, up, all, con, brk;
    down.kind = RecordedInput::Kind::kKeyDown;
    down.key = 0xE048;
    up.kind = RecordedInput::Kind::kKeyUp;
    up.key = 0x1E;
    all.kind = RecordedInput::Kind::kReleaseAll;
    con.kind = RecordedInput::Kind::kConsole;
    con.ascii = 'y';
    con.scan = 0x15;
    brk.kind = RecordedInput::Kind::kBreak;
    w.Write(3, 100, down);
    w.Write(3, 150, up);
    w.Write(9, 900, all);
    w.Write(12, 1200, con);
    w.Write(40, 4000, brk);
  }
  pc::Recording r;
  ASSERT_TRUE(pc::ReadRecording(path.string(), &r, &error)) << error;
  EXPECT_EQ(r.bios_ticks, 1234567u);
  EXPECT_EQ(r.sb_port, pc::SoundBlaster::kNoCard);
  ASSERT_EQ(r.inputs.size(), 5u);
  EXPECT_EQ(r.inputs[0].kind, RecordedInput::Kind::kKeyDown);
  EXPECT_EQ(r.inputs[0].key, 0xE048);
  EXPECT_EQ(r.inputs[0].halt, 3u);
  EXPECT_EQ(r.inputs[0].when, 100u);
  EXPECT_EQ(r.inputs[1].kind, RecordedInput::Kind::kKeyUp);
  EXPECT_EQ(r.inputs[1].key, 0x1E);
  EXPECT_EQ(r.inputs[2].kind, RecordedInput::Kind::kReleaseAll);
  EXPECT_EQ(r.inputs[3].kind, RecordedInput::Kind::kConsole);
  EXPECT_EQ(r.inputs[3].ascii, 'y');
  EXPECT_EQ(r.inputs[3].scan, 0x15);
  EXPECT_EQ(r.inputs[4].kind, RecordedInput::Kind::kBreak);
  EXPECT_EQ(r.inputs[4].halt, 40u);
}

TEST(Recording, ReaderNamesTheLineThatIsWrong) {
  struct Case {
    const char* what;
    std::string text;
    std::string message;  // after "file:"
  };
  const std::string head = "VUMO! recording 1\nbios-ticks 5\nsb-port 220\n";
  const Case cases[] = {
      {"not a recording", "100 tap ESC\n", "1: not a recording"},
      {"events out of order", head + "7 70 key down 1e\n6 80 key up 1e\n", "5: events out of order"},
      {"a bad key event", head + "7 70 key sideways 1e\n", "4: bad key event"},
      {"a key code past 16 bits", head + "7 70 key down 10000\n", "4: bad key event"},
      {"an unknown event", head + "7 70 jump\n", "4: unknown event jump"},
      {"a line without its event", head + "7 70\n", "4: expected: halt time event"},
      {"a bad port", head + "sb-port zzz\n", "4: bad sb-port"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = Scratch("bad.rec");
    std::ofstream(path) << c.text;
    pc::Recording r;
    std::string error;
    EXPECT_FALSE(pc::ReadRecording(path.string(), &r, &error));
    EXPECT_EQ(error, path.string() + ":" + c.message);
  }
}

}  // namespace
