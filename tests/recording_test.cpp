// The recording's format: what the writer puts down the reader takes back, a cut recording
// reads as far as it goes, the reader refuses what is not a recording with the file and
// line of the fault, the writer writes over nothing but a recording, and the machine puts
// its input in the file at every frame, with a mark after each half second without a line.
// Depends on: platform/recording.h, platform/sblaster.h, tests/test_host.h, GoogleTest.
// Owns: no globals.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>

#include "platform/recording.h"
#include "platform/sblaster.h"
#include "tests/scratch.h"
#include "tests/test_host.h"

namespace {

namespace fs = std::filesystem;
using pc::RecordedInput;

const std::string kHead = "VUMO! recording 2\nbios-ticks 5\nsb-port 220\n";

fs::path Scratch(const char* name) {
  return vumo_test::ScratchFolder("recording") / name;
}

// A file that cannot be opened reads as "", so comparing the result with text that is not empty
// also proves that the file exists.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads from memory under the name r.rec, which is the file name the reader's messages then start
// with.
bool Parse(const std::string& text, pc::Recording* r, std::string* error) {
  std::istringstream in(text);
  return pc::ParseRecording(in, "r.rec", r, error);
}

TEST(Recording, WhatIsWrittenReadsBack) {
  const fs::path path = Scratch("round-trip.rec");
  std::string error;
  {
    // The inner block ends the writer's life before the file is read back, so the checks below see
    // a closed recording.
    pc::RecordingWriter w;
    ASSERT_TRUE(w.Open(path.string(), 1234567, pc::SoundBlaster::kNoCard, &error)) << error;
    RecordedInput down, up, all, con, brk;
    down.kind = RecordedInput::Kind::kKeyDown;
    // A code wider than one byte, to show that the upper half of a 16-bit key code survives the
    // trip.
    down.key = 0xE048;
    up.kind = RecordedInput::Kind::kKeyUp;
    up.key = 0x1E;
    all.kind = RecordedInput::Kind::kReleaseAll;
    con.kind = RecordedInput::Kind::kConsole;
    con.ascii = 'y';
    con.scan = 0x15;
    brk.kind = RecordedInput::Kind::kBreak;
    // Two events share halt 3 with times 100 and 150: equal halts are in order as long as the time
    // does not go back.
    w.Write(3, 100, down);
    w.Write(3, 150, up);
    w.Write(9, 900, all);
    w.Write(12, 1200, con);
    w.Write(40, 4000, brk);
    w.Finish(41, 4100);
  }
  pc::Recording r;
  ASSERT_TRUE(pc::ReadRecording(path.string(), &r, &error)) << error;
  EXPECT_EQ(r.bios_ticks, 1234567u);
  EXPECT_EQ(r.sb_port, pc::SoundBlaster::kNoCard);
  // Five events were written; the end line shows up in finished, last_halt and last_when and is
  // not counted as an input.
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
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.last_halt, 41u);
  EXPECT_EQ(r.last_when, 4100u);
  // The last 12 bytes are exactly the end line with its newline: 2 + 1 + 4 + 1 + 3 + 1.
  EXPECT_EQ(Slurp(path).substr(Slurp(path).size() - 12), "41 4100 end\n");
}

TEST(Recording, MarkComesAtHalfASecondWithoutALineAndNotBefore) {
  const fs::path path = Scratch("marks.rec");
  constexpr pc::Cycles kHalf = pc::RecordingWriter::kMarkInterval, kKey = 1000;
  std::string error;
  {
    pc::RecordingWriter w;
    ASSERT_TRUE(w.Open(path.string(), 5, 0x220, &error)) << error;
    RecordedInput down;
    down.kind = RecordedInput::Kind::kKeyDown;
    down.key = 0x1E;
    w.Write(1, kKey, down);
    w.Frame(2, kKey + kHalf - 1);      // a cycle short: nothing
    w.Frame(3, kKey + kHalf);          // exactly half a second after the key
    w.Frame(4, kKey + 2 * kHalf - 1);  // half a second from that mark, a cycle short
    w.Frame(5, kKey + 2 * kHalf);
  }
  EXPECT_EQ(Slurp(path), kHead + "1 1000 key down 1e\n3 " + std::to_string(kKey + kHalf) + " mark\n5 " +
                             std::to_string(kKey + 2 * kHalf) + " mark\n");
}

// One text with what the reader should make of it. last_when is the time of the last complete
// line, whether that is an input, a mark or the end line.
struct ReadCase {
  const char* what;
  std::string text;
  bool finished;
  size_t inputs;
  pc::Cycles last_when;
};

// Lets SCOPED_TRACE name the failing case by its short label instead of its text.
std::ostream& operator<<(std::ostream& os, const ReadCase& c) { return os << c.what; }

TEST(Recording, CutRecordingReadsAsFarAsItGoes) {
  const ReadCase cases[] = {
      {"whole", kHead + "7 70 key down 1e\n9 90 end\n", true, 1, 90},
      {"cut after a line", kHead + "7 70 key down 1e\n8 80 key up 1e\n", false, 2, 80},
      // A run killed in the middle of a write leaves half a line: it is not taken.
      {"cut in a line", kHead + "7 70 key down 1e\n8 80 key u", false, 1, 70},
      {"cut in a number", kHead + "7 70 key down 1e\n8 80 key down 1", false, 1, 70},
      {"cut before its end line ends", kHead + "7 70 key down 1e\n9 90 end", false, 1, 70},
      {"only its head", kHead, false, 0, 0},
      // Marks tell how far a run without input got; they are no input themselves.
      {"marks", kHead + "7 70 key down 1e\n50 600000 mark\n99 1200000 mark\n", false, 1, 1200000},
      {"DOS line ends", "VUMO! recording 2\r\nbios-ticks 5\r\nsb-port 0\r\n7 70 con 79 15\r\n9 90 end\r\n", true, 1,
       90},
      {"the first version, which had no end line", "VUMO! recording 1\nbios-ticks 5\nsb-port 220\n7 70 break\n",
       false, 1, 70},
      // It had no marks either: a long quiet stretch is no gap in it.
      {"the first version, an hour between two keys",
       "VUMO! recording 1\nbios-ticks 5\nsb-port 220\n7 70 key down 1e\n9 4295053670 key up 1e\n", false, 2,
       4295053670},
      // The longest gap a run may leave between its lines.
      {"10 s between two lines", kHead + "7 70 key down 1e\n9 11931880 end\n", true, 1, 11931880},
      // And the most Halts: two a cycle.
      {"two Halts a cycle", kHead + "142 70 key down 1e\n164 80 end\n", true, 1, 80},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c);
    pc::Recording r;
    std::string error;
    ASSERT_TRUE(Parse(c.text, &r, &error)) << error;
    EXPECT_EQ(r.finished, c.finished);
    EXPECT_EQ(r.inputs.size(), c.inputs);
    EXPECT_EQ(r.last_when, c.last_when);
    EXPECT_EQ(r.bios_ticks, 5u);
  }
  // The marks are kept, in order, for a replay to check its course against.
  pc::Recording r;
  std::string error;
  ASSERT_TRUE(Parse(kHead + "7 70 key down 1e\n50 600000 mark\n99 1200000 mark\n", &r, &error)) << error;
  ASSERT_EQ(r.marks.size(), 2u);
  EXPECT_EQ(r.marks[0].halt, 50u);
  EXPECT_EQ(r.marks[0].when, 600000u);
  EXPECT_EQ(r.marks[1].halt, 99u);
  EXPECT_EQ(r.marks[1].when, 1200000u);
}

// A text the reader must refuse, with the exact complaint, which begins with the number of the
// line at fault.
struct BadCase {
  const char* what;
  std::string text;
  std::string message;  // after "file:"
};

std::ostream& operator<<(std::ostream& os, const BadCase& c) { return os << c.what; }

TEST(Recording, ReaderNamesTheLineThatIsWrong) {
  const std::string head = kHead;
  const std::string no_head = "VUMO! recording 2\n";
  const BadCase cases[] = {
      {"not a recording", "100 tap ESC\n", "1: not a recording"},
      {"an empty file", "", "1: not a recording"},
      {"events out of order", head + "7 70 key down 1e\n6 80 key up 1e\n", "5: events out of order"},
      {"time going back", head + "7 70 key down 1e\n7 69 key up 1e\n", "5: events out of order"},
      {"a bad key event", head + "7 70 key sideways 1e\n", "4: bad key event"},
      {"a key code past 16 bits", head + "7 70 key down 10000\n", "4: bad key event"},
      {"a signed key code", head + "7 70 key down -1\n", "4: bad key event"},
      {"a console byte past 8 bits", head + "7 70 con 100 1\n", "4: bad console key"},
      {"a word too many", head + "7 70 key down 1e 1f\n", "4: bad key event"},
      {"break with an argument", head + "7 70 break now\n", "4: break takes nothing"},
      {"an unknown event", head + "7 70 jump\n", "4: unknown event jump"},
      {"a line without its event", head + "7 70\n", "4: expected: halt time event"},
      {"a negative halt", head + "-7 70 break\n", "4: expected: halt time event"},
      {"a halt past 64 bits", head + "18446744073709551616 70 break\n", "4: expected: halt time event"},
      {"a time with a sign", head + "7 +70 break\n", "4: expected: halt time event"},
      {"a bad port", no_head + "bios-ticks 5\nsb-port zzz\n", "3: bad sb-port (hex 100 to FFF0, or 0 for none)"},
      {"a port out of range", no_head + "bios-ticks 5\nsb-port fffff\n", "3: bad sb-port (hex 100 to FFF0, or 0 for none)"},
      // The BIOS clock by the same rule as VUMO_BIOS_TICKS.
      {"negative BIOS ticks", no_head + "bios-ticks -5\n", "2: bad bios-ticks (a tick count of the day, 0 to 1573039)"},
      {"BIOS ticks past 32 bits", no_head + "bios-ticks 4294967295\n", "2: bad bios-ticks (a tick count of the day, 0 to 1573039)"},
      {"BIOS ticks past midnight", no_head + "bios-ticks 1573040\n", "2: bad bios-ticks (a tick count of the day, 0 to 1573039)"},
      {"BIOS ticks with a word more", no_head + "bios-ticks 5 6\n", "2: bad bios-ticks (a tick count of the day, 0 to 1573039)"},
      {"an event before the head", no_head + "bios-ticks 5\n7 70 break\n", "3: an event before the bios-ticks and sb-port lines"},
      {"no head at all", no_head, "1: ends before its bios-ticks and sb-port lines"},
      {"a second BIOS clock", head + "bios-ticks 6\n", "4: a second bios-ticks"},
      {"the head after an event", no_head + "bios-ticks 5\nsb-port 220\n1 1 mark\nbios-ticks 5\n",
       "5: bios-ticks after the first event"},
      {"a line after the end", head + "7 70 end\n8 80 key down 1e\n", "5: nothing may follow end"},
      {"end with an argument", head + "7 70 end 1\n", "4: end takes nothing"},
      // A run writes a line at least every half second: an end, a mark or a key much later
      // than the line before is a time no run reached (a replay would play on for ever).
      {"an end at the last time there is", head + "7 70 key down 1e\n9 18446744073709551615 end\n",
       "5: more than 10 s after the line before it, where a run marks every 500 ms"},
      {"a key a day later", head + "7 70 key down 1e\n8 103089840000 key up 1e\n",
       "5: more than 10 s after the line before it, where a run marks every 500 ms"},
      {"a first line 10 s after the start", head + "7 11931811 mark\n",
       "4: more than 10 s after the line before it, where a run marks every 500 ms"},
      // No run makes more than two Halts a machine cycle: an end further on is never reached.
      {"an end at the last Halt there is", head + "7 70 key down 1e\n18446744073709551615 80 end\n",
       "5: more Halt calls than a run makes in the time since the line before it"},
      {"a Halt too many", head + "7 70 key down 1e\n30 80 mark\n",
       "5: more Halt calls than a run makes in the time since the line before it"},
      {"a first line too many Halts on", head + "143 70 mark\n",
       "4: more Halt calls than a run makes in the time since the line before it"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c);
    pc::Recording r;
    std::string error;
    EXPECT_FALSE(Parse(c.text, &r, &error));
    EXPECT_EQ(error, "r.rec:" + c.message);
  }
  pc::Recording r;
  std::string error;
  EXPECT_FALSE(pc::ReadRecording("/nonexistent/a.rec", &r, &error));
  EXPECT_EQ(error, "/nonexistent/a.rec: No such file or directory");
}

// What lies at the path before VUMO_RECORD names it.
enum class Before { kNothing, kEmpty, kRecording, kDataFile, kLinkToData, kLinkToRecording, kDanglingLink, kFolder, kNoFolder };

// One state of the path before opening and the outcome expected. why is looked for only when
// written is false, as a part of the message.
struct OpenCase {
  const char* what;
  Before before;
  bool written;  // false: refused, with this in the message
  const char* why;
};

std::ostream& operator<<(std::ostream& os, const OpenCase& c) { return os << c.what; }

TEST(Recording, WriterWritesOverNothingButARecording) {
  // The length is given because the bytes contain zeros, at the first of which a plain C string
  // would end: 4 + 4 + 7 = 15.
  const std::string data = std::string("\x09\0\0\0\x0B\0\0\0BRICK 1", 15);
  const OpenCase cases[] = {
      {"a new file", Before::kNothing, true, ""},
      {"an empty file", Before::kEmpty, true, ""},
      {"an old recording", Before::kRecording, true, ""},
      {"a data file of the game", Before::kDataFile, false, "is not a recording"},
      {"a link to a data file", Before::kLinkToData, false, "symbolic link"},
      {"a link to a recording", Before::kLinkToRecording, false, "symbolic link"},
      {"a link to nothing", Before::kDanglingLink, false, "symbolic link"},
      {"a folder", Before::kFolder, false, "Is a directory"},
      {"a folder that is not there", Before::kNoFolder, false, "No such file or directory"},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c);
    // The folder is rebuilt for each case, or the link, file or folder made at run.rec by one case
    // would still be there for the next.
    const fs::path dir = Scratch("open");
    fs::create_directories(dir);
    const fs::path spr = dir / "vumo.spr", old = dir / "old.rec";
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the writer looks at it.
    std::ofstream(spr, std::ios::binary) << data;
    std::ofstream(old) << kHead << "7 70 break\n";
    fs::path at = dir / "run.rec";
    switch (c.before) {
      case Before::kNothing: break;
      // Constructing the stream creates the empty file. The call to flush makes this an
      // expression; without it the line would declare a new stream named at.
      case Before::kEmpty: std::ofstream(at).flush(); break;
      case Before::kRecording: at = old; break;
      case Before::kDataFile: at = spr; break;
      case Before::kLinkToData: fs::create_symlink(spr, at); break;
      case Before::kLinkToRecording: fs::create_symlink(old, at); break;
      // The target does not exist, so a writer that followed the link would create it; the check
      // for "nowhere" at the end of the loop would catch that.
      case Before::kDanglingLink: fs::create_symlink(dir / "nowhere", at); break;
      case Before::kFolder: fs::create_directory(at); break;
      case Before::kNoFolder: at = dir / "no" / "run.rec"; break;
    }
    pc::RecordingWriter w;
    std::string error;
    EXPECT_EQ(w.Open(at.string(), 5, 0x220, &error), c.written) << error;
    if (c.written) {
      w.Finish(1, 1);
      // Comparing the whole file shows that an old recording is replaced, not added to: its "7 70
      // break" line must be gone.
      EXPECT_EQ(Slurp(at), kHead + "1 1 end\n");
    } else {
      EXPECT_FALSE(w.is_open());
      // rfind with start 0 can match only at the beginning, so this checks that the message starts
      // with the path it was asked to write.
      EXPECT_EQ(error.rfind("cannot record to " + at.string() + ": ", 0), 0u) << error;
      EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
    // What it refused is as it was, and so is what a link points to.
    EXPECT_EQ(Slurp(spr), data);
    // In that one case old.rec is itself the target and was rightly overwritten; in the others,
    // the link to it included, it must be untouched.
    if (c.before != Before::kRecording) {
      EXPECT_EQ(Slurp(old), kHead + "7 70 break\n");
    }
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
  }
}

// The machine puts what it took into the file at the next frame, and says it is alive
// when nothing else happens: a run that dies keeps its input up to its last frame.
TEST(Recording, MachineWritesItsInputAtEveryFrame) {
  const fs::path path = Scratch("frames.rec");
  pc::MachineConfig config;
  config.bios_ticks = 5;
  config.record_path = path.string();
  vumo_test::TestHost& host = vumo_test::InstallMachine(config);
  pc::Machine& m = pc::Machine::Get();
  // A recording file that could not be opened shows up here, before the checks below fail for a
  // less obvious reason.
  ASSERT_EQ(m.record_error(), "");
  // Time moves on by whole halts, so the clock may stop somewhat past t, never before it.
  auto run_to = [&](pc::Cycles t) {
    while (m.clock.now() < t) Halt();
  };
  // Opens the file afresh each time, also while the machine is still recording, so it sees only
  // what has reached the file. It uses EXPECT since the ASSERT macros cannot be used in a function
  // that returns a value.
  auto read = [&]() {
    pc::Recording r;
    std::string error;
    EXPECT_TRUE(pc::ReadRecording(path.string(), &r, &error)) << error;
    return r;
  };
  // The 1000 matches 70086, which is 70.086 Hz in thousandths; the division gives 17024 cycles,
  // rounded down. The 2 cycles added to the limits below leave room for that.
  const pc::Cycles frame = pc::kPitHz * 1000 / 70086;  // one retrace to the next, about 14.3 ms
  // Pressed at 100 ms and released at 150 ms, which makes two inputs; the quiet time before the
  // mark is counted from the release.
  host.TapAt(pc::MsToCycles(100), 0x1E, pc::MsToCycles(50));
  run_to(pc::MsToCycles(100) + 1);
  EXPECT_TRUE(m.kbc.Held(0x1E));
  // Taken, and in the file by the frame after it.
  run_to(pc::MsToCycles(100) + frame + 2);
  pc::Recording r = read();
  // Only the press: at about 114 ms the release is not yet due.
  ASSERT_EQ(r.inputs.size(), 1u);
  EXPECT_EQ(r.inputs[0].when, pc::MsToCycles(100));
  EXPECT_FALSE(r.finished);
  // Half a second with nothing: a mark within a frame of it.
  run_to(pc::MsToCycles(150) + pc::RecordingWriter::kMarkInterval + frame + 2);
  r = read();
  // The press and the release; the mark moves last_when on but is no input.
  ASSERT_EQ(r.inputs.size(), 2u);
  EXPECT_GE(r.last_when, pc::MsToCycles(150) + pc::RecordingWriter::kMarkInterval);
  EXPECT_LE(r.last_when, pc::MsToCycles(150) + pc::RecordingWriter::kMarkInterval + frame + 2);
  // The run ends: the end line, at the machine's time then.
  run_to(pc::MsToCycles(2000));
  // Taken before the machine is replaced, because m must not be used after that.
  pc::Cycles end = m.clock.now();
  // Taking the machine away ends the recording, and the end line must then carry the time just
  // saved.
  pc::Machine::Replace(nullptr);
  r = read();
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.last_when, end);
  EXPECT_EQ(r.inputs.size(), 2u);
}

}  // namespace
