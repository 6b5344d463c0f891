// Sound effects: the fourteen effects of "vumo!.snd", played either as a short tone on
// the PC speaker (which holds the game for its length) or, sample by sample from the timer
// interrupt, on a Sound Blaster's DSP; the DSP's reset and speaker switch.
// Depends on: base/types.h. Owns: MonoWave, CurrentMonoWave, SB_Port.
#pragma once

#include <cstdint>

#include "base/types.h"

constexpr int kMonoWaves = 30;          // effect slots; the file fills the first TotalSounds
constexpr int TotalSounds = 14;         // records in "vumo!.snd"
constexpr int kDspStatusReads = 65533;  // reads of the reset answer before a card counts as absent
constexpr int kDspWaitReads = 32;       // reads of a busy write buffer before a byte is given up

struct MonoWaveStruct {
  int freq;          // the rate stored with the effect; playback runs at the tick rate
  int dataLength;    // samples
  char* data;        // dataLength unsigned 8-bit samples, null while not loaded
};

struct CurrentMonoWaveStruct {
  int currentPos;    // the next sample to output
  int which;         // the effect playing
  boolean done;      // True when nothing plays
};

extern MonoWaveStruct MonoWave[kMonoWaves];
extern volatile CurrentMonoWaveStruct CurrentMonoWave;  // shared with the timer interrupt
extern int SB_Port;                                     // the Sound Blaster's base port

boolean LoadSounds(const char* filename);
//   loads the 14 effects; False if the file is missing or a record has no samples
void PlaySound(char which);
//   plays effect which (an unsigned byte) on the selected device; effects past the slots: nothing
int InitDSP(short port);
//   resets the DSP at port (which becomes SB_Port): 0 a card answered, 1 none
void TurnOnSpeaker();
//   the DSP's output on (command 0xD1)
void TurnOffSpeaker();
//   the DSP's output off (command 0xD3)
boolean DspWrite(unsigned char value);
//   one byte to the DSP once its write buffer is free; False if it stayed busy
void MenuSound(int which);
//   starts effect which on a working Sound Blaster; silent otherwise (the menus and the help
//   play on the card alone)
void StartSample(int which);
//   starts a loaded effect on the Sound Blaster from its first sample, cutting off any other
void SampleStep();
//   one tick of the effect that plays on the Sound Blaster: its next sample to the DSP, or
//   its end; the timer handler calls it at every tick
