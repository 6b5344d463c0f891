// The Sound Blaster as the game probes and feeds it (reset and its 0xAA answer at the
// configured port, nothing at any other, the write-busy bit, direct output levels heard from
// reset on, the speaker commands that change only the status answer), and the PC speaker
// behind sound()/nosound().
// Depends on: tests/test_host.h, platform/dos.h, platform/sblaster.h, platform/speaker.h.
// Owns: no globals.
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/test_host.h"

namespace vumo_test {
namespace {

using pc::Cycles;
using pc::SoundBlaster;

constexpr int kStatusReads = 65533;  // the game's patience for the reset answer

// The reset as the game does it: 1 then 0 on base+6, then base+0xE until bit 7.
struct Probe {
  bool answered = false;   // bit 7 of base+0xE came up
  int status_reads = 0;    // reads of base+0xE until it did, or all of them
  int clear_reads = 0;     // reads among them with bit 7 clear
  uint8_t data = 0;        // base+0xA afterwards
  Cycles reset_end = 0;    // machine time of the write of 0
  Cycles answer_at = 0;    // machine time of the read that saw bit 7
};

Probe ResetDsp(uint16_t base, bool write_one = true) {
  Probe p;
  if (write_one) outp(base + 6, 1);
  for (int i = 0; i < 4; ++i) inp(base + 6);
  outp(base + 6, 0);
  p.reset_end = Now();
  while (p.status_reads < kStatusReads) {
    ++p.status_reads;
    uint8_t s = inp(base + 0xE);
    if (!(s & 0x80)) {
      ++p.clear_reads;
      continue;
    }
    if (!p.answered) {
      p.answered = true;
      p.answer_at = Now();
    }
    // A card stops at the answer; an empty port is read to the end of the patience.
    if (p.clear_reads > 0) break;
  }
  p.data = inp(base + 0xA);
  return p;
}

class SoundBlasterTest : public MachineTest {};

TEST_F(SoundBlasterTest, ResetAnswersOnlyAtTheCardsPort) {
  struct Row {
    const char* name;
    int card;          // MachineConfig::sb_port
    uint16_t probed;
    bool write_one;    // the reset pulse starts with 1
    bool found;
  };
  const Row rows[] = {
      {"default card at 220h", 0x220, 0x220, true, true},
      {"card configured at 240h", 0x240, 0x240, true, true},
      {"card at 220h probed at 240h", 0x220, 0x240, true, false},
      {"card at 240h probed at 220h", 0x240, 0x220, true, false},
      {"no card", SoundBlaster::kNoCard, 0x220, true, false},
      {"a 0 without the 1 is no reset", 0x220, 0x220, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    pc::MachineConfig config;
    config.sb_port = r.card;
    InstallMachine(config);
    const Probe p = ResetDsp(r.probed, r.write_one);
    if (r.found) {
      EXPECT_TRUE(p.answered);
      EXPECT_EQ(p.data, 0xAA);
      // The answer takes its time: the first reads see bit 7 clear.
      EXPECT_GT(p.clear_reads, 0);
      EXPECT_GE(p.answer_at - p.reset_end, SoundBlaster::kResetAnswer);
      EXPECT_LE(p.answer_at - p.reset_end, SoundBlaster::kResetAnswer + 2);
      EXPECT_EQ(inp(r.probed + 0xE) & 0x80, 0);  // the answer was taken
    } else {
      EXPECT_NE(p.data, 0xAA);
      if (r.write_one) {
        // Nothing drives the bus: every status read floats high, bit 7 and all.
        EXPECT_EQ(p.status_reads, kStatusReads);
        EXPECT_EQ(p.clear_reads, 0);
        EXPECT_EQ(p.data, 0xFF);
        // The whole probe costs its bus time, about 55 ms.
        EXPECT_GE(Now() - p.reset_end, static_cast<Cycles>(kStatusReads));
      } else {
        EXPECT_EQ(p.clear_reads, kStatusReads);  // a card that was never reset stays silent
      }
    }
  }
}

TEST_F(SoundBlasterTest, WriteStatusIsBusyBrieflyAfterAByte) {
  ASSERT_EQ(ResetDsp(0x220).data, 0xAA);
  EXPECT_EQ(inp(0x22C) & 0x80, 0);
  outp(0x22C, 0xD1);
  std::vector<bool> busy;
  for (int i = 0; i < 4; ++i) busy.push_back(inp(0x22C) & 0x80);
  EXPECT_TRUE(busy[0]);
  EXPECT_FALSE(busy.back());
  int busy_reads = 0;
  for (bool b : busy) busy_reads += b;
  EXPECT_LE(busy_reads, static_cast<int>(SoundBlaster::kBusyCycles));
}

TEST_F(SoundBlasterTest, DirectOutputIsHeardWhateverTheSpeakerCommandsSay) {
  // The later cards: output on from reset; 0xD1 and 0xD3 are taken and change nothing
  // but the answer to 0xD8.
  struct Row {
    const char* name;
    std::vector<uint8_t> commands;  // bytes to base+0xC after a reset
    std::vector<uint8_t> heard;     // levels at the sink, in order
    bool speaker_switch;
  };
  const Row rows[] = {
      {"speaker on, two samples", {0xD1, 0x10, 0xC8, 0x10, 0x32}, {0xC8, 0x32}, true},
      {"samples before any 0xD1 are heard", {0x10, 0xC8, 0x10, 0x00}, {0xC8, 0x00}, false},
      {"0xD3 leaves the output on", {0xD1, 0x10, 0x40, 0xD3, 0x10, 0x41}, {0x40, 0x41}, false},
      {"the switch alone emits nothing", {0xD1, 0xD3, 0xD1}, {}, true},
      {"0x10 takes any byte as data", {0xD1, 0x10, 0xD3, 0x10, 0x10}, {0xD3, 0x10}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    InstallMachine();
    std::vector<std::pair<Cycles, uint8_t>> heard;
    M().sb.set_output([&heard](Cycles t, uint8_t level) { heard.emplace_back(t, level); });
    ASSERT_EQ(ResetDsp(0x220).data, 0xAA);
    std::vector<Cycles> written;
    for (uint8_t c : r.commands) {
      written.push_back(Now() + 1);  // the bus cycle of the write
      outp(0x22C, c);
    }
    std::vector<uint8_t> levels;
    for (const auto& h : heard) levels.push_back(h.second);
    EXPECT_EQ(levels, r.heard);
    EXPECT_EQ(M().sb.speaker_switch(), r.speaker_switch);
    // Each level is stamped with the machine time of the byte that set it.
    for (const auto& h : heard) {
      bool at_a_write = false;
      for (Cycles w : written) at_a_write = at_a_write || h.first == w;
      EXPECT_TRUE(at_a_write) << "level " << int(h.second) << " at " << h.first;
    }
  }
}

TEST_F(SoundBlasterTest, ResetKeepsTheOutputOn) {
  std::vector<uint8_t> levels;
  M().sb.set_output([&levels](Cycles, uint8_t level) { levels.push_back(level); });
  ASSERT_EQ(ResetDsp(0x220).data, 0xAA);
  for (uint8_t c : {0xD1, 0x10, 0xF0}) outp(0x22C, c);
  ASSERT_EQ(ResetDsp(0x220).data, 0xAA);
  EXPECT_FALSE(M().sb.speaker_switch());
  EXPECT_EQ(M().sb.level(), 0xF0);  // the level is held across the reset, and no step is heard
  for (uint8_t c : {0x10, 0x20}) outp(0x22C, c);
  EXPECT_EQ(levels, (std::vector<uint8_t>{0xF0, 0x20}));
}

TEST_F(SoundBlasterTest, AnswersVersionAndSpeakerStatus) {
  ASSERT_EQ(ResetDsp(0x220).data, 0xAA);
  outp(0x22C, 0xE1);
  EXPECT_EQ(inp(0x22E) & 0x80, 0x80);
  EXPECT_EQ(inp(0x22A), 4);  // DSP 4.05: a card of the later kind
  EXPECT_EQ(inp(0x22A), 5);
  EXPECT_EQ(inp(0x22E) & 0x80, 0);
  outp(0x22C, 0xD8);
  EXPECT_EQ(inp(0x22A), 0x00);
  outp(0x22C, 0xD1);
  outp(0x22C, 0xD8);
  EXPECT_EQ(inp(0x22A), 0xFF);
}

class SpeakerTest : public MachineTest {};

TEST_F(SpeakerTest, SoundSetsChannelTwoAndNosoundStopsIt) {
  struct Row {
    unsigned hz;
    uint32_t divisor;  // 1193181 / hz
  };
  const Row rows[] = {{20, 59659},   {440, 2711}, {880, 1355},
                      {1000, 1193},  {5013, 238}, {20000, 59}};
  std::vector<std::pair<Cycles, uint32_t>> tones;
  M().speaker.set_output([&tones](Cycles t, uint32_t d) { tones.emplace_back(t, d); });
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.hz << " Hz");
    tones.clear();
    sound(r.hz);
    EXPECT_EQ(M().speaker.divisor(), r.divisor);
    EXPECT_EQ(inp(0x61) & 3, 3);
    SpinUntil(Now() + pc::MsToCycles(5));
    EXPECT_EQ(M().speaker.divisor(), r.divisor);  // it keeps sounding
    const Cycles before = Now();
    nosound();
    EXPECT_EQ(M().speaker.divisor(), 0u);
    EXPECT_EQ(inp(0x61) & 3, 0);
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_EQ(tones[0].second, r.divisor);
    EXPECT_EQ(tones[1].second, 0u);
    EXPECT_GT(tones[1].first, before);  // stamped with the time of nosound's port write
    EXPECT_LE(tones[1].first, Now());
  }
  // Channel 2 only: the timer's channel 0 keeps the power-on rate.
  EXPECT_EQ(M().pit.Divisor(0), 65536u);
}

TEST_F(SpeakerTest, NewFrequencyWhileSoundingAndSoundZero) {
  sound(440);
  sound(880);
  EXPECT_EQ(M().speaker.divisor(), 1193181u / 880);
  sound(0);  // the library takes 0 as nosound
  EXPECT_EQ(M().speaker.divisor(), 0u);
  // Bits above the two speaker bits of port 0x61 are left as they were.
  outp(0x61, 0x0C);
  sound(440);
  nosound();
  EXPECT_EQ(inp(0x61) & 0x0F, 0x0C);
}

}  // namespace
}  // namespace vumo_test
