// Sound capture as a WAV file: RIFF PCM, mono, 16-bit little-endian samples, written as
// they come; the header's sizes are filled in when the file is finished.
// Depends on: <cstdio>. Owns: no globals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace pc {

class WavWriter {
 public:
  static constexpr size_t kHeaderBytes = 44;  // RIFF, fmt and data chunk headers

  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool Open(const std::string& path, int rate, std::string* error);
  //   creates the file with a header for rate samples a second; false with the reason
  void set_rate(int rate) { rate_ = rate; }
  //   the rate written into the header when the file is finished
  void Write(const int16_t* samples, size_t n);
  //   appends n samples
  void Finish();
  //   writes the header's sizes and rate, flushes and closes; safe to call twice
  bool is_open() const { return file_ != nullptr; }
  //   true between Open and Finish
  uint64_t samples() const { return samples_; }
  //   samples written so far
  bool failed() const { return failed_; }
  //   true once a write to the file went wrong

 private:
  void WriteHeader();

  FILE* file_ = nullptr;
  int rate_ = 0;
  uint64_t samples_ = 0;
  bool failed_ = false;
};

}  // namespace pc
