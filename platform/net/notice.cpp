// The net game's words over the game's picture, and the front end that shows them over a
// game alone for a few seconds.
// Depends on: notice.h, machine.h, vga.h. Owns: no globals.
#include "platform/net/notice.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <optional>

#include "platform/machine.h"
#include "platform/vga.h"

namespace pc {

namespace {

constexpr int kNoticeTop = 74, kNoticeBottom = 112;  // the band of rows ...
constexpr size_t kNoticeChars = 76;                  // ... and its small lines' length
constexpr int kNoticeLeastLight = 96;                // the text's colour, r + g + b of 0 to 189

std::string Upper(std::string t) {
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

class NoticeHost final : public Host {
 public:
  NoticeHost(std::unique_ptr<Host> inner, DrawText draw, std::string title, std::string text)
      : inner_(std::move(inner)), draw_(std::move(draw)), title_(std::move(title)), text_(std::move(text)) {}

  void Configure(MachineConfig& config) override { inner_->Configure(config); }
  bool real_clock() const override { return inner_->real_clock(); }
  void VideoMode(Machine& m, int mode) override { inner_->VideoMode(m, mode); }
  void Present(Machine& m) override {
    using Wall = std::chrono::steady_clock;
    if (real_clock() && (!shown_since_ || Wall::now() - *shown_since_ < std::chrono::seconds(kNoticeSeconds)) &&
        ShowNotice(m, *inner_, draw_, title_, text_)) {
      if (!shown_since_) shown_since_ = Wall::now();
      return;
    }
    inner_->Present(m);
  }
  bool wants_audio() const override { return inner_->wants_audio(); }
  void Audio(Machine& m) override { inner_->Audio(m); }
  Cycles NextInput(const Machine& m) const override { return inner_->NextInput(m); }
  void WaitUntil(Machine& m, Cycles t) override { inner_->WaitUntil(m, t); }
  void Poll(Machine& m) override { inner_->Poll(m); }
  void Exiting(Machine& m) override { inner_->Exiting(m); }
  int ExitOverride() const override { return inner_->ExitOverride(); }
  bool ShowStill(const uint8_t* picture, const uint8_t* dac) override { return inner_->ShowStill(picture, dac); }

 private:
  std::unique_ptr<Host> inner_;
  DrawText draw_;
  std::string title_, text_;
  std::optional<std::chrono::steady_clock::time_point> shown_since_;  // the first picture with the words
};

// The band across the middle of a picture: dark, with the title and the text in capitals
// in the bright colour, the text cut into lines at its spaces. False when no letter was drawn.
bool DrawBand(char* picture, const DrawText& draw, const std::string& title, const std::string& text, char dark,
              uint8_t bright) {
  std::fill(picture + kNoticeTop * kScreenWidth, picture + kNoticeBottom * kScreenWidth, dark);
  draw(picture, kNoticeTop + 6, Upper(title).c_str(), true, bright);
  std::string rest = Upper(text);
  for (int row = kNoticeTop + 16; !rest.empty() && row < kNoticeBottom - 5; row += 7) {
    size_t cut = rest.size() <= kNoticeChars ? rest.size() : rest.rfind(' ', kNoticeChars);
    if (cut == std::string::npos || cut == 0) cut = std::min(rest.size(), kNoticeChars);
    draw(picture, row, rest.substr(0, cut).c_str(), false, bright);
    rest.erase(0, std::min(rest.size(), cut + 1));
  }
  // Letters not loaded yet leave the band empty.
  return std::any_of(picture + kNoticeTop * kScreenWidth, picture + kNoticeBottom * kScreenWidth,
                     [&](char c) { return c != dark; });
}

}  // namespace

bool ShowNotice(Machine& m, Host& shown_by, const DrawText& draw, const std::string& title, const std::string& text) {
  if (!draw || m.vga.mode() != 0x13) return false;
  const auto& dac = m.vga.dac();
  int bright = 0, dark = 0, most = -1, least = 1 << 30;
  for (int i = 0; i < 256; ++i) {
    int sum = dac[3 * i] + dac[3 * i + 1] + dac[3 * i + 2];
    if (sum > most) most = sum, bright = i;
    if (sum < least) least = sum, dark = i;
  }
  if (most < kNoticeLeastLight) return false;  // the palette is faded out: nothing would show
  auto saved = std::make_unique<std::array<char, kScreenBytes>>();
  std::copy(video_memory, video_memory + kScreenBytes, saved->begin());
  const bool any = DrawBand(video_memory, draw, title, text, static_cast<char>(dark), static_cast<uint8_t>(bright));
  if (any) shown_by.Present(m);
  std::copy(saved->begin(), saved->end(), video_memory);
  return any;
}

bool ShowStillNotice(Host& shown_by, const DrawText& draw, const std::string& title, const std::string& text) {
  if (!draw) return false;
  // Black, and one white entry for the letters.
  constexpr uint8_t kWhite = 1;
  auto picture = std::make_unique<std::array<char, kScreenBytes>>();
  std::array<uint8_t, Vga::kColours * 3> dac{};
  dac[3 * kWhite] = dac[3 * kWhite + 1] = dac[3 * kWhite + 2] = 63;
  if (!DrawBand(picture->data(), draw, title, text, 0, kWhite)) return false;
  return shown_by.ShowStill(reinterpret_cast<const uint8_t*>(picture->data()), dac.data());
}

std::unique_ptr<Host> CreateNoticeHost(std::unique_ptr<Host> inner, DrawText draw, std::string title, std::string text) {
  return std::make_unique<NoticeHost>(std::move(inner), std::move(draw), std::move(title), std::move(text));
}

}  // namespace pc
