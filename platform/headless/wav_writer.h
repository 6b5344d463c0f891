// Sound capture as a WAV file: RIFF PCM, mono, 16-bit little-endian samples, written as
// they come; the header's sizes are brought up to date after every quarter second of sound and
// when the file is finished, so a run that is killed leaves a file that plays.
// Depends on: POSIX file descriptors. Owns: no globals.
#pragma once

#include <cstddef>
#include <cstdint>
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
  //   creates the file new (whatever stood at path, a link or a FIFO, is replaced and never
  //   written through) with a header for rate samples a second; false with the reason
  void set_rate(int rate) { rate_ = rate; }
  //   the rate written into the header when the file is finished
  void Write(const int16_t* samples, size_t n);
  //   appends n samples; once a quarter second of sound has come since the header was last
  //   written, its sizes are written again. A write that fails (a full disk, a file-size
  //   limit) ends the capture: one line on stderr, and the header counts the samples the
  //   file holds whole
  void Finish();
  //   writes the header's sizes and rate, flushes and closes; safe to call twice
  bool is_open() const { return fd_ >= 0; }
  //   true between Open and Finish
  uint64_t samples() const { return samples_; }
  //   samples written so far
  bool failed() const { return failed_; }
  //   true once a write to the file went wrong

 private:
  bool WriteHeader();    // the sizes and rate at the file's start; false with errno when not written
  void Fail(int error);  // the first failure: said once, the header brought to what the file holds

  int fd_ = -1;
  std::string path_;
  int rate_ = 0;
  uint64_t samples_ = 0;
  uint64_t header_at_ = 0;  // samples_ when the header was last written
  bool failed_ = false;
};

}  // namespace pc
