// The WAV file of a sound capture.
// Depends on: wav_writer.h, platform/safe_file.h, POSIX write. Owns: no globals.
#include "platform/headless/wav_writer.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/safe_file.h"

namespace pc {

namespace {

constexpr size_t kChunkSamples = 2048;  // samples converted to bytes at a time
constexpr int kHeadersPerSecond = 4;    // the header's sizes are written again this often, of sound

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

}  // namespace

WavWriter::~WavWriter() { Finish(); }

bool WavWriter::Open(const std::string& path, int rate, std::string* error) {
  Finish();
  // A new file in the capture folder: a link or a FIFO planted at its name is replaced.
  fd_ = CreateInPlace(path, error);
  if (fd_ < 0) return false;
  path_ = path;
  rate_ = rate;
  samples_ = 0;
  header_at_ = 0;
  failed_ = false;
  if (!WriteHeader() || lseek(fd_, kHeaderBytes, SEEK_SET) < 0) {
    *error = path + ": " + std::strerror(errno);
    close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

bool WavWriter::WriteHeader() {
  // A RIFF file's sizes are 32-bit: a capture longer than that keeps the largest it can say.
  constexpr uint64_t kMaxData = 0xFFFFFFFFull - (kHeaderBytes - 8);
  uint64_t data = samples_ * 2;
  if (data > kMaxData) data = kMaxData & ~1ull;
  std::array<uint8_t, kHeaderBytes> h{};
  std::memcpy(&h[0], "RIFF", 4);
  Put32(&h[4], static_cast<uint32_t>(data + kHeaderBytes - 8));
  std::memcpy(&h[8], "WAVE", 4);
  std::memcpy(&h[12], "fmt ", 4);
  Put32(&h[16], 16);                                    // fmt chunk size
  Put16(&h[20], 1);                                     // PCM
  Put16(&h[22], 1);                                     // mono
  Put32(&h[24], static_cast<uint32_t>(rate_));
  Put32(&h[28], static_cast<uint32_t>(rate_) * 2);      // bytes a second
  Put16(&h[32], 2);                                     // bytes a frame
  Put16(&h[34], 16);                                    // bits a sample
  std::memcpy(&h[36], "data", 4);
  Put32(&h[40], static_cast<uint32_t>(data));
  // At its place, leaving the samples' writing where it is.
  header_at_ = samples_;
  return pwrite(fd_, h.data(), h.size(), 0) == static_cast<ssize_t>(h.size());
}

void WavWriter::Fail(int error) {
  if (failed_) return;
  failed_ = true;
  // A full disk or a file-size limit: the capture ends with the samples the file holds
  // whole, and its header says so.
  const off_t end = lseek(fd_, 0, SEEK_CUR);
  if (end >= static_cast<off_t>(kHeaderBytes)) samples_ = static_cast<uint64_t>(end - kHeaderBytes) / 2;
  std::fprintf(stderr, "vumo: the sound capture %s cannot be written (%s): it stops after %llu samples\n",
               path_.c_str(), std::strerror(error), static_cast<unsigned long long>(samples_));
  if (end >= 0) WriteHeader();
}

void WavWriter::Write(const int16_t* samples, size_t n) {
  if (fd_ < 0 || failed_) return;
  std::array<uint8_t, kChunkSamples * 2> bytes;
  while (n > 0) {
    size_t k = n < kChunkSamples ? n : kChunkSamples;
    for (size_t i = 0; i < k; ++i) Put16(&bytes[i * 2], static_cast<uint16_t>(samples[i]));
    if (!WriteAll(fd_, bytes.data(), k * 2)) {
      Fail(errno);
      return;
    }
    samples_ += k;
    samples += k;
    n -= k;
  }
  // A run killed now leaves a file whose header says how much sound it holds, to a quarter
  // of a second.
  if (rate_ > 0 && samples_ - header_at_ >= static_cast<uint64_t>(rate_) / kHeadersPerSecond && !WriteHeader())
    Fail(errno);
}

void WavWriter::Finish() {
  if (fd_ < 0) return;
  if (!failed_ && !WriteHeader()) Fail(errno);
  if (close(fd_) != 0 && !failed_) {
    failed_ = true;
    std::fprintf(stderr, "vumo: the sound capture %s cannot be written (%s)\n", path_.c_str(), std::strerror(errno));
  }
  fd_ = -1;
}

}  // namespace pc
