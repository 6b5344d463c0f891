// The text console: standard output with the PC's CP437 characters turned into UTF-8,
// and key input from the terminal without echo (raw mode while it is a terminal, plain
// bytes otherwise), translated to the keyboard buffer's ASCII and scan codes.
// Depends on: nothing. Owns: no globals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

// The UTF-8 form of CP437 character c.
std::string Cp437ToUtf8(uint8_t c);

class Console {
 public:
  static constexpr int kPendingSize = 8;  // bytes of an escape sequence being read

  Console() = default;
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void Write(const char* bytes, size_t n);
  //   CP437 bytes to standard output as UTF-8; "\n" stays a line end, "\r" is dropped
  void Flush();
  //   pushes out what Write buffered
  void StartInput();
  //   begin reading the terminal: raw mode without echo if standard input is one
  void StopInput();
  //   restore the terminal as it was
  // Reads what standard input has without waiting; for each key calls put(ascii, scan).
  template <typename Put>
  void Poll(Put put) {
    uint8_t buf[64];
    size_t n = ReadAvailable(buf, sizeof buf);
    for (size_t i = 0; i < n; ++i) Feed(buf[i], put);
    FlushLoneEscape(put);
  }
  bool input_open() const { return started_ && !eof_; }
  //   true while standard input can still deliver keys

 private:
  size_t ReadAvailable(uint8_t* buf, size_t max);
  template <typename Put>
  void Feed(uint8_t b, Put& put);
  template <typename Put>
  void FlushLoneEscape(Put& put);
  bool Translate(uint8_t* ascii, uint8_t* scan) const;

  bool started_ = false, raw_ = false, eof_ = false;
  unsigned char saved_termios_[64] = {};  // the terminal's settings before raw mode
  uint8_t pending_[kPendingSize] = {};
  int pending_len_ = 0;
};

template <typename Put>
void Console::Feed(uint8_t b, Put& put) {
  if (pending_len_ == 0 && b != 0x1B) {
    if (b == '\n') b = '\r';   // Enter
    if (b == 0x7F) b = '\b';   // Backspace
    put(b, 0);
    return;
  }
  if (pending_len_ < kPendingSize) pending_[pending_len_++] = b;
  uint8_t ascii, scan;
  if (Translate(&ascii, &scan)) {
    put(ascii, scan);
    pending_len_ = 0;
  } else if (pending_len_ >= 2 && pending_[1] != '[' && pending_[1] != 'O') {
    // Esc followed by an ordinary key: both as they are.
    put(0x1B, 1);
    uint8_t next = pending_[1];
    pending_len_ = 0;
    Feed(next, put);
  } else if (pending_len_ == kPendingSize ||
             (pending_len_ > 2 && (b >= 0x40 && b <= 0x7E))) {
    pending_len_ = 0;  // a sequence we do not know: dropped
  }
}

template <typename Put>
void Console::FlushLoneEscape(Put& put) {
  // An Esc with nothing after it in the same read is the Esc key itself.
  if (pending_len_ == 1) {
    put(0x1B, 1);
    pending_len_ = 0;
  }
}

}  // namespace pc
