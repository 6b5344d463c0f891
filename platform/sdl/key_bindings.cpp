// The bindings file: its lines, its messages, and the table they make.
// Depends on: key_bindings.h, platform/keynames.h, platform/safe_file.h. Owns: no globals.
#include "platform/sdl/key_bindings.h"

#include <algorithm>
#include <sstream>

#include "platform/keynames.h"
#include "platform/safe_file.h"

namespace pc {

namespace {

constexpr size_t kMaxFileBytes = 64 * 1024;  // the longest bindings file read

// Keys the game reads for its own commands and questions: bound to a player, they would
// stop doing what they do.
constexpr KeyCode kGameKeys[] = {
    0x01,              // Esc
    0x1C,              // Enter
    kExtended | 0x1C,  // keypad Enter
    0x19,              // P
    0x15,              // Y
    0x31,              // N
    0x3B,              // F1
    0x3C,              // F2
};

bool IsGameKey(KeyCode key) {
  for (KeyCode k : kGameKeys)
    if (k == key) return true;
  return false;
}

std::string Trim(const std::string& s) {
  const char* blanks = " \t\r";
  size_t a = s.find_first_not_of(blanks);
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(blanks);
  return s.substr(a, b - a + 1);
}

int PlayerKeyByName(const std::string& name) {
  for (int i = 0; i < kPlayerKeyCount; ++i)
    if (name == kBindablePlayerKeys[static_cast<size_t>(i)].name) return i;
  return -1;
}

std::string PlayerKeyNames() {
  std::string all;
  for (const PlayerKey& p : kBindablePlayerKeys) all += (all.empty() ? "" : ", ") + std::string(p.name);
  return all;
}

}  // namespace

KeyBindings::KeyBindings() {
  for (int i = 0; i < kKeySlots; ++i) table_[static_cast<size_t>(i)] = 0;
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
      bad.push_back({n, -1, "no player key \"" + name + "\" (the six are " + PlayerKeyNames() + ")"});
      continue;
    }
    KeyCode key = 0;
    if (key_name.empty() || !KeyByName(key_name, &key) || key == kPauseKey) {
      bad.push_back({n, p, "no key named \"" + key_name + "\""});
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
                     KeyName(key) + " already plays " + kBindablePlayerKeys[static_cast<size_t>(other)].name +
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
    if (moved[static_cast<size_t>(p)]) table_[static_cast<size_t>(KeySlot(kBindablePlayerKeys[static_cast<size_t>(p)].game_key))] = 0;
  for (int slot = 0; slot < kKeySlots; ++slot) {
    const int p = bound_by[static_cast<size_t>(slot)] - 1;
    if (p >= 0) table_[static_cast<size_t>(slot)] = kBindablePlayerKeys[static_cast<size_t>(p)].game_key;
  }

  if (!messages) return;
  std::vector<std::pair<int, std::string>> out;
  for (const Bad& b : bad) {
    std::string what = b.what;
    if (b.player_key >= 0 && !moved[static_cast<size_t>(b.player_key)]) {
      const PlayerKey& pk = kBindablePlayerKeys[static_cast<size_t>(b.player_key)];
      what += "; " + std::string(pk.name) + " stays on " + KeyName(pk.game_key);
    } else {
      what += "; the line is ignored";
    }
    out.emplace_back(b.line, what);
  }
  for (const auto& [line, key] : taken) {
    for (int p = 0; p < kPlayerKeyCount; ++p) {
      const PlayerKey& pk = kBindablePlayerKeys[static_cast<size_t>(p)];
      if (pk.game_key != key || moved[static_cast<size_t>(p)]) continue;
      out.emplace_back(line, KeyName(key) + " was " + pk.name + "'s key; " + pk.name +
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
