// The bindings file: its lines, its messages, and the table they make.
// Depends on: key_bindings.h, platform/key_profile.h, platform/keynames.h,
// platform/safe_file.h. Owns: no globals.
#include "platform/sdl/key_bindings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

#include "platform/keynames.h"
#include "platform/safe_file.h"

namespace pc {

namespace {

constexpr size_t kMaxFileBytes = 64 * 1024;  // the longest bindings file read

// The key player key i plays by default.
KeyCode DefaultKey(int i) {
  return PlayerKey(i / kPlayerControls, kEveryPlayerControl[static_cast<size_t>(i % kPlayerControls)]);
}

std::string Trim(const std::string& s) {
  const char* blanks = " \t\r";
  size_t a = s.find_first_not_of(blanks);
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(blanks);
  return s.substr(a, b - a + 1);
}

// Player keys are named in any case, as keys are.
int PlayerKeyByName(const std::string& name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (int i = 0; i < kPlayerKeyCount; ++i)
    if (lower == PlayerKeyName(i)) return i;
  return -1;
}

// A name from the file as a message shows it: a byte that is not printable ASCII (a control
// character would drive the terminal) as \xNN.
std::string Printable(const std::string& s) {
  std::string out;
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F) {
      out += ch;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string PlayerKeyNames() {
  std::string all;
  for (int i = 0; i < kPlayerKeyCount; ++i) all += (all.empty() ? "" : ", ") + PlayerKeyName(i);
  return all;
}

}  // namespace

std::string PlayerKeyName(int i) {
  return "player" + std::to_string(i / kPlayerControls + 1) + "." +
         PlayerControlName(kEveryPlayerControl[static_cast<size_t>(i % kPlayerControls)]);
}

KeyBindings::KeyBindings() {
  // Every key sends itself: fill by the keys' own codes.
  for (KeyCode code = 1; code < 0x80; ++code) {
    table_[static_cast<size_t>(KeySlot(code))] = code;
    table_[static_cast<size_t>(KeySlot(kExtended | code))] = kExtended | code;
  }
  table_[static_cast<size_t>(KeySlot(kPauseKey))] = kPauseKey;
}

void KeyBindings::Parse(const std::string& text, const std::string& file, std::vector<std::string>* messages) {
  struct Bad {
    int line;
    int player_key;  // -1 when the line names none
    std::string what;
  };
  std::array<int, kKeySlots> bound_by{};  // the player key a physical key plays, plus 1; 0 for none
  std::array<int, kKeySlots> bound_at{};  // the line that bound it
  std::array<bool, kPlayerKeyCount> moved{};
  std::vector<Bad> bad;
  std::vector<std::pair<int, KeyCode>> taken;  // lines that bound another player key's default key

  std::istringstream in(text);
  std::string raw;
  for (int n = 1; std::getline(in, raw); ++n) {
    std::string line = Trim(raw.substr(0, raw.find('#')));
    if (line.empty()) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      bad.push_back({n, -1, "not \"player key = key\""});
      continue;
    }
    const std::string name = Trim(line.substr(0, eq)), key_name = Trim(line.substr(eq + 1));
    const int p = PlayerKeyByName(name);
    if (p < 0) {
      bad.push_back({n, -1, "no player key \"" + Printable(name) + "\" (the six are " + PlayerKeyNames() + ")"});
      continue;
    }
    KeyCode key = 0;
    if (key_name.empty() || !KeyByName(key_name, &key) || key == kPauseKey) {
      bad.push_back({n, p, "no key named \"" + Printable(key_name) + "\""});
      continue;
    }
    if (IsGameKey(key)) {
      bad.push_back({n, p, KeyName(key) + " is the game's own key"});
      continue;
    }
    const int slot = KeySlot(key);
    if (bound_by[static_cast<size_t>(slot)] == p + 1) continue;  // the same binding again
    if (bound_by[static_cast<size_t>(slot)] != 0) {
      const int other = bound_by[static_cast<size_t>(slot)] - 1;
      bad.push_back({n, p,
                     KeyName(key) + " already plays " + PlayerKeyName(other) +
                         " (line " + std::to_string(bound_at[static_cast<size_t>(slot)]) + ")"});
      continue;
    }
    bound_by[static_cast<size_t>(slot)] = p + 1;
    bound_at[static_cast<size_t>(slot)] = n;
    moved[static_cast<size_t>(p)] = true;
    taken.emplace_back(n, key);
  }

  // The table: a moved player key's default key sends nothing, then every good line's key
  // sends its player key.
  for (int p = 0; p < kPlayerKeyCount; ++p)
    if (moved[static_cast<size_t>(p)]) table_[static_cast<size_t>(KeySlot(DefaultKey(p)))] = 0;
  for (int slot = 0; slot < kKeySlots; ++slot) {
    const int p = bound_by[static_cast<size_t>(slot)] - 1;
    if (p >= 0) table_[static_cast<size_t>(slot)] = DefaultKey(p);
  }

  if (!messages) return;
  std::vector<std::pair<int, std::string>> out;
  for (const Bad& b : bad) {
    std::string what = b.what;
    if (b.player_key >= 0 && !moved[static_cast<size_t>(b.player_key)]) {
      what += "; " + PlayerKeyName(b.player_key) + " stays on " + KeyName(DefaultKey(b.player_key));
    } else {
      what += "; the line is ignored";
    }
    out.emplace_back(b.line, what);
  }
  for (const auto& [line, key] : taken) {
    for (int p = 0; p < kPlayerKeyCount; ++p) {
      if (DefaultKey(p) != key || moved[static_cast<size_t>(p)]) continue;
      const std::string name = PlayerKeyName(p);
      out.emplace_back(line, KeyName(key) + " was " + name + "'s key; " + name +
                                 " has no key now (give it one on a line of its own)");
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [line, what] : out) messages->push_back(file + ":" + std::to_string(line) + ": " + what);
}

bool KeyBindings::Load(const std::string& path, std::vector<std::string>* messages) {
  // A bindings file is a few lines; anything longer than this is not one. A FIFO or a
  // folder in its place is not waited on.
  std::string text, why;
  const ReadResult read = ReadFileUpTo(path, kMaxFileBytes, &text, &why);
  if (read == ReadResult::kMissing) return false;
  if (read == ReadResult::kFailed) {
    if (messages) messages->push_back(why + "; the keys stay as they are");
    return false;
  }
  if (read == ReadResult::kTooLarge) {
    if (messages) messages->push_back(path + ": longer than a bindings file can be; the keys stay as they are");
    return false;
  }
  Parse(text, path, messages);
  return true;
}

}  // namespace pc
