// The sound effects: the effect file's loader, playback on the Sound Blaster one sample a
// timer tick, the PC speaker's held tones, the DSP's reset probe, and a card that stops
// answering while an effect plays.
// Depends on: tests/game_fixture.h, sound/sound.h, input/timer.h, base/config.h,
// platform/machine.h. Owns: no globals.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/game_fixture.h"

namespace vumo_test {
namespace {

constexpr uint8_t kSilence = 128;

// Effect n: 20 + 3 n samples, none of them silence, each effect's different.
std::vector<SoundRecord> Effects() {
  std::vector<SoundRecord> v;
  for (int n = 0; n < TotalSounds; ++n) {
    SoundRecord r{5013, {}};
    for (int i = 0; i < 20 + 3 * n; ++i) r.samples.push_back(static_cast<uint8_t>(1 + (n * 17 + i * 5) % 120));
    v.push_back(r);
  }
  return v;
}

class SoundEffects : public GameTest {
 protected:
  // The game's set-up for the Sound Blaster: its timer, the card reset, output on.
  void SetUpBlaster() {
    OrvoConfig.SoundType = 2;
    OrvoConfig.SoundError = False;
    ASSERT_EQ(LoadSounds(WriteFile("vumo!.snd", SoundFileBytes(Effects())).c_str()), True);
    InitTimer(&Timer_Rtn, kGameTimerHz);
    ASSERT_EQ(InitDSP(0x220), 0);
    TurnOnSpeaker();
  }
  static std::vector<uint8_t> Samples(int which) {
    const MonoWaveStruct& w = MonoWave[which];
    return std::vector<uint8_t>(w.data, w.data + w.dataLength);
  }
};

TEST_F(SoundEffects, LoadSoundsTakesFourteenRecordsWithSamples) {
  auto ones = [] {
    std::vector<SoundRecord> v;
    for (int n = 0; n < TotalSounds; ++n) v.push_back({1000 + n, {static_cast<uint8_t>(10 + n)}});
    return v;
  };
  auto with = [&](int n, SoundRecord r) {
    std::vector<SoundRecord> v = ones();
    v[static_cast<size_t>(n)] = std::move(r);
    return SoundFileBytes(v);
  };
  std::string cut_last = with(13, {7, std::vector<uint8_t>(50, 200)});
  cut_last.resize(cut_last.size() - 40);  // the last effect keeps 10 of its 50 samples
  std::string thirteen = SoundFileBytes(ones());
  thirteen.resize(thirteen.size() - 9);
  struct Row {
    const char* name;
    std::string bytes;  // the file; empty for no file
    boolean result;
  };
  const Row rows[] = {
      {"14 effects of one sample", SoundFileBytes(ones()), True},
      {"effect 5 of length 0", with(5, {1, {}, 0}), False},
      {"effect 13 of length -1", with(13, {1, {}, 0xFFFFFFFF}), False},
      {"effect 3 longer than the file", with(3, {1, {1, 2, 3}, 100000}), False},
      {"only 13 effects", thirteen, False},
      {"the last effect cut short", cut_last, True},
      {"no file", "", False},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FreeSounds();
    const std::string path = r.bytes.empty() ? MissingFile() : WriteFile("snd", r.bytes);
    EXPECT_EQ(LoadSounds(path.c_str()), r.result);
  }

  // What the good files loaded.
  FreeSounds();
  ASSERT_EQ(LoadSounds(WriteFile("ones.snd", SoundFileBytes(ones())).c_str()), True);
  for (int n = 0; n < TotalSounds; ++n) {
    EXPECT_EQ(MonoWave[n].freq, 1000 + n);
    EXPECT_EQ(Samples(n), std::vector<uint8_t>{static_cast<uint8_t>(10 + n)}) << "effect " << n;
  }
  FreeSounds();
  ASSERT_EQ(LoadSounds(WriteFile("cut.snd", cut_last).c_str()), True);
  std::vector<uint8_t> want(50, kSilence);
  std::fill(want.begin(), want.begin() + 10, 200);  // the missing samples play as silence
  EXPECT_EQ(Samples(13), want);
}

TEST_F(SoundEffects, ABlasterEffectPlaysOneSampleATickFromTheTimer) {
  SetUpBlaster();
  const std::vector<uint8_t> wave = Samples(2);
  const uint64_t before = M().sb.samples();
  const pc::Cycles t = Now();
  const int32_t ticks = GameCounter;
  PlaySound(2);
  EXPECT_LT(Now() - t, kTick);  // it returns at once
  EXPECT_EQ(GameCounter, ticks);
  EXPECT_EQ(CurrentMonoWave.which, 2);
  EXPECT_EQ(CurrentMonoWave.currentPos, 0);
  EXPECT_EQ(CurrentMonoWave.done, False);
  for (size_t k = 1; k <= wave.size(); ++k) {
    ASSERT_TRUE(WaitTicks(1));
    ASSERT_EQ(M().sb.samples(), before + k) << "tick " << k;
    ASSERT_EQ(M().sb.level(), wave[k - 1]) << "tick " << k;
    ASSERT_EQ(CurrentMonoWave.done, k == wave.size() ? True : False) << "tick " << k;
  }
  ASSERT_TRUE(WaitTicks(10));
  EXPECT_EQ(M().sb.samples(), before + wave.size());
}

TEST_F(SoundEffects, WhatStartsNothing) {
  SetUpBlaster();
  struct Row {
    const char* name;
    char sound_type;
    boolean sound_error;
    int which;
  };
  const Row rows[] = {
      {"the card did not answer at start-up", 2, True, 2},
      {"effect 200, past the 30 slots", 2, False, 200},
      {"effect 20, an empty slot", 2, False, 20},
      {"no sound device", 0, False, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    OrvoConfig.SoundType = r.sound_type;
    OrvoConfig.SoundError = r.sound_error;
    const uint64_t before = M().sb.samples();
    PlaySound(static_cast<char>(r.which));
    EXPECT_EQ(CurrentMonoWave.done, True);
    ASSERT_TRUE(WaitTicks(10));
    EXPECT_EQ(M().sb.samples(), before);
  }

  // Nor does effect 200 disturb one that plays.
  OrvoConfig.SoundType = 2;
  OrvoConfig.SoundError = False;
  PlaySound(4);
  ASSERT_TRUE(WaitTicks(5));
  PlaySound(static_cast<char>(200));
  EXPECT_EQ(CurrentMonoWave.which, 4);
  EXPECT_EQ(CurrentMonoWave.currentPos, 5);
  EXPECT_EQ(CurrentMonoWave.done, False);
}

TEST_F(SoundEffects, AnEffectStartedWhileOnePlaysStartsFromItsFirstSample) {
  SetUpBlaster();
  const uint64_t before = M().sb.samples();
  PlaySound(13);
  ASSERT_TRUE(WaitTicks(10));
  PlaySound(5);
  EXPECT_EQ(CurrentMonoWave.which, 5);
  EXPECT_EQ(CurrentMonoWave.currentPos, 0);
  EXPECT_EQ(CurrentMonoWave.done, False);
  ASSERT_TRUE(WaitTicks(1));
  EXPECT_EQ(M().sb.level(), Samples(5)[0]);
  ASSERT_TRUE(WaitTicks(MonoWave[5].dataLength + 10));
  EXPECT_EQ(CurrentMonoWave.done, True);
  EXPECT_EQ(M().sb.samples(), before + 10 + static_cast<uint64_t>(MonoWave[5].dataLength));
}

TEST_F(SoundEffects, ThePcSpeakerHoldsTheGameForItsTone) {
  OrvoConfig.SoundType = 1;
  InitTimer(&Timer_Rtn, kGameTimerHz);
  std::vector<std::pair<pc::Cycles, uint32_t>> tones;  // (when, divisor) of every change
  M().speaker.set_output([&](pc::Cycles when, uint32_t divisor) { tones.push_back({when, divisor}); });

  for (int which : {8, 200}) {  // effect 8 has no tone; 200 is no effect
    SCOPED_TRACE(testing::Message() << "effect " << which);
    const pc::Cycles t = Now();
    PlaySound(static_cast<char>(which));
    EXPECT_LT(Now() - t, kTick);
    EXPECT_TRUE(tones.empty());
  }

  const int32_t ticks = GameCounter;
  PlaySound(3);
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_EQ(tones[0].second, 1193181u / 100);  // 100 Hz while it holds
  EXPECT_EQ(tones[1].second, 0u);              // silent after
  const pc::Cycles held = tones[1].first - tones[0].first;
  EXPECT_GE(held, 99 * kTick);
  EXPECT_LE(held, 101 * kTick);
  EXPECT_GE(GameCounter - ticks, 100);
  EXPECT_LE(GameCounter - ticks, 101);
  EXPECT_EQ(M().speaker.divisor(), 0u);
}

class DspProbe : public GameTest {};

TEST_F(DspProbe, InitDspAnswersWhetherACardIsThere) {
  constexpr pc::Cycles kProbeCycles = 65533 + 6 + 8;  // status reads, the reset's accesses, ticks
  struct Row {
    const char* name;
    int card;    // the machine's card, or kNoCard
    short port;  // the port probed
    int result;
  };
  const Row rows[] = {
      {"the card at 220H", 0x220, 0x220, 0},
      {"the card at 240H", 0x240, 0x240, 0},
      {"no card at 240H", 0x220, 0x240, 1},
      {"no card at all", pc::SoundBlaster::kNoCard, 0x220, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    pc::MachineConfig config;
    config.sb_port = r.card;
    InstallMachine(config);
    const pc::Cycles t = Now();
    EXPECT_EQ(InitDSP(r.port), r.result);
    EXPECT_LE(Now() - t, kProbeCycles);
    EXPECT_EQ(SB_Port, r.port);
  }
}

TEST_F(SoundEffects, ACardThatStopsAnsweringEndsTheEffect) {
  SetUpBlaster();
  PlaySound(13);
  ASSERT_TRUE(WaitTicks(10));
  const uint64_t played = M().sb.samples();
  SB_Port = 0x280;  // where no card answers
  const pc::Cycles t = Now();
  ASSERT_TRUE(WaitTicks(1));
  EXPECT_EQ(CurrentMonoWave.done, True);
  EXPECT_LT(Now() - t, 2 * kTick);  // the handler gave up within its tick
  ASSERT_TRUE(WaitTicks(100));
  EXPECT_EQ(M().sb.samples(), played);
  EXPECT_LT(Now() - t, 102 * kTick);
}

}  // namespace
}  // namespace vumo_test
