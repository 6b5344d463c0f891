// Sound effects: the effect file, the PC speaker's tones and the Sound Blaster's DSP.
// Depends on: sound.h, base/config.h (the sound type), base/counters.h (GlobalCounter),
// platform/dos.h. Owns: MonoWave, CurrentMonoWave, SB_Port.
#include "sound/sound.h"

#include <cstdio>
#include <new>

#include "base/config.h"
#include "base/counters.h"
#include "platform/dos.h"

MonoWaveStruct MonoWave[kMonoWaves];
volatile CurrentMonoWaveStruct CurrentMonoWave;
int SB_Port = 0x220;

namespace {

struct Tone {
  unsigned frequency;  // Hz, 0: the effect has no tone
  int ticks;           // length in timer ticks
};

// The PC speaker's tone for each effect.
constexpr Tone kTones[TotalSounds] = {
    {1000, 25}, {800, 25}, {600, 25}, {100, 100}, {2000, 25}, {1500, 25}, {0, 0},
    {400, 25},  {0, 0},    {0, 0},    {0, 0},     {0, 0},     {50, 100},  {0, 0}};

constexpr int kResetPort = 0x6, kReadData = 0xA, kWriteBuffer = 0xC, kReadStatus = 0xE;

bool ReadI32(std::FILE* f, int* v) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  *v = static_cast<int>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                        static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
  return true;
}

}  // namespace

boolean LoadSounds(const char* filename) {
  std::FILE* f = OpenGameFile(filename);
  if (!f) return False;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  std::rewind(f);
  for (int n = 0; n < TotalSounds; ++n) {
    int freq = 0, length = 0;
    // A record cut short in its header has no samples: as a record of length 0.
    if (!ReadI32(f, &freq) || !ReadI32(f, &length)) length = 0;
    // No block is had for no samples, nor for more than the whole file could hold.
    if (length <= 0 || length > size) {
      std::fclose(f);
      return False;
    }
    char* data = new (std::nothrow) char[static_cast<size_t>(length)];
    if (!data) {
      std::fclose(f);
      return False;
    }
    size_t got = std::fread(data, 1, static_cast<size_t>(length), f);
    // A file that ends inside the samples: what is missing plays as silence.
    for (size_t i = got; i < static_cast<size_t>(length); ++i) data[i] = static_cast<char>(128);
    delete[] MonoWave[n].data;  // a second load replaces the first
    MonoWave[n].freq = freq;
    MonoWave[n].dataLength = length;
    MonoWave[n].data = data;
  }
  std::fclose(f);
  return True;
}

void StartSample(int which) {
  if (which < 0 || which >= kMonoWaves || !MonoWave[which].data) return;
  // Stop first: a tick between these stores then outputs nothing rather than a sample of
  // the new effect at the old effect's position.
  CurrentMonoWave.done = True;
  CurrentMonoWave.which = which;
  CurrentMonoWave.currentPos = 0;
  CurrentMonoWave.done = False;
}

void MenuSound(int which) {
  if (OrvoConfig.SoundType == kSoundBlaster && OrvoConfig.SoundError == False) StartSample(which);
}

void PlaySound(char which) {
  int n = static_cast<unsigned char>(which);
  switch (OrvoConfig.SoundType) {
    case kSoundSpeaker: {
      if (n >= TotalSounds || kTones[n].frequency == 0) return;
      GlobalCounter = 0;
      sound(kTones[n].frequency);
      while (GlobalCounter < kTones[n].ticks) Halt();
      nosound();
      return;
    }
    case kSoundBlaster:
      if (OrvoConfig.SoundError == False) StartSample(n);
      return;
    default: return;
  }
}

boolean DspWrite(unsigned char value) {
  // The DSP takes a byte when bit 7 of its write-buffer status is clear. Where no card
  // answers the bit never clears, so the wait is bounded and the byte given up.
  for (int i = 0; i < kDspWaitReads; ++i) {
    if (!(inpw(static_cast<uint16_t>(SB_Port + kWriteBuffer)) & 0x80)) {
      outpw(static_cast<uint16_t>(SB_Port + kWriteBuffer), value);
      return True;
    }
  }
  return False;
}

int InitDSP(short port) {
  SB_Port = port;
  outp(static_cast<uint16_t>(SB_Port + kResetPort), 1);
  // The reset is held for at least 3 us: four bus cycles.
  for (int i = 0; i < 4; ++i) inp(static_cast<uint16_t>(SB_Port + kResetPort));
  outp(static_cast<uint16_t>(SB_Port + kResetPort), 0);
  for (int i = 0; i < kDspStatusReads; ++i) {
    if (inp(static_cast<uint16_t>(SB_Port + kReadStatus)) & 0x80) {
      return inp(static_cast<uint16_t>(SB_Port + kReadData)) == 0xAA ? 0 : 1;
    }
  }
  return 1;
}

void SampleStep() {
  if (CurrentMonoWave.done) return;
  int which = CurrentMonoWave.which;
  const MonoWaveStruct& wave = MonoWave[which >= 0 && which < kMonoWaves ? which : 0];
  int pos = CurrentMonoWave.currentPos;
  if (which < 0 || which >= kMonoWaves || !wave.data || pos < 0 || pos >= wave.dataLength) {
    CurrentMonoWave.done = True;
  } else if (!DspWrite(0x10) || !DspWrite(static_cast<unsigned char>(wave.data[pos]))) {
    // The card stopped answering (the port moved to where there is none): the effect ends.
    CurrentMonoWave.done = True;
  } else {
    CurrentMonoWave.currentPos = pos + 1;
    if (pos + 1 >= wave.dataLength) CurrentMonoWave.done = True;
  }
}

void TurnOnSpeaker() { DspWrite(0xD1); }
void TurnOffSpeaker() { DspWrite(0xD3); }
