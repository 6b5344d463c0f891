// Parsing key scripts: times, commands, key names, text to type on the US layout, and
// screenshot names that stay inside the capture folder.
// Depends on: script.h, keynames.h, settings.h (its rule for numbers), safe_file.h. Owns:
// no globals.
#include "platform/headless/script.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

#include "platform/keynames.h"
#include "platform/safe_file.h"
#include "platform/settings.h"

namespace pc {

namespace {

// Characters typed with Shift, and the key's own character beside each.
constexpr char kShifted[] = "!@#$%^&*()_+{}|:\"~<>?";
// Pairs with kShifted by index, so both strings must keep the same length and order: '(' and '9'
// are each at index 8.
constexpr char kUnshifted[] = "1234567890-=[]\\;'`,./";

// Line times and hold times share these bounds, so a tap's release falls at 2 * 10^12 at the
// latest, far within 64 bits.
bool ParseMs(const std::string& text, uint64_t* ms) { return ParseNumber(text, 10, 0, Script::kMaxMs, ms); }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

}  // namespace

bool IsPlainPngName(const std::string& name) {
  constexpr size_t kSuffix = 4;  // ".png"
  // The length is tested first: for a shorter name size() - kSuffix would wrap around and compare
  // would throw. The bare name ".png" fails here, and so does "a.PNG", since case counts.
  if (name.size() <= kSuffix || name.compare(name.size() - kSuffix, kSuffix, ".png") != 0) return false;
  // A leading letter or digit: no hidden files, no "." or ".." lookalikes.
  if (!std::isalnum(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name) {
    // No slash or backslash passes, so the name cannot lead into another folder.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
  }
  return true;
}

bool KeyOfCharacter(char c, KeyCode* key, bool* shift) {
  if (c == ' ') {
    *shift = false;
    return KeyByName("SPACE", key);
  }
  if (c >= 'A' && c <= 'Z') {
    *shift = true;
    return KeyByName(std::string(1, c), key);
  }
  // strchr also finds a string's closing zero, so '\0' would match at index 21 and be taken for a
  // shifted key.
  if (c == '\0') return false;
  if (const char* p = std::strchr(kShifted, c)) {
    *shift = true;
    return KeyByName(std::string(1, kUnshifted[p - kShifted]), key);
  }
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::strchr(kUnshifted, c)) {
    *shift = false;
    return KeyByName(std::string(1, c), key);
  }
  return false;
}

bool ParseScript(std::istream& in, const std::string& name, Script* out, std::string* error) {
  // Filled here and moved to *out only at the end, so a script that fails leaves *out as it was.
  Script script;
  std::string raw;
  int n = 0;
  uint64_t last_line_ms = 0;
  auto fail = [&](const std::string& what) {
    *error = name + ":" + std::to_string(n) + ": " + what;
    return false;
  };
  auto add = [&](uint64_t ms, ScriptEvent::Kind kind, KeyCode key, const std::string& shot) {
    ScriptEvent e;
    e.ms = ms;
    e.kind = kind;
    e.key = key;
    e.shot = shot;
    e.line = n;
    script.events.push_back(e);
  };

  while (std::getline(in, raw)) {
    ++n;
    // Without a '#', find gives npos and substr keeps the whole line. The cut comes before the
    // command is known, so a '#' ends the text of type as well.
    std::string line = raw.substr(0, raw.find('#'));
    // Trimming also takes the carriage return of a CRLF line.
    line = Trim(line);
    if (line.empty()) continue;
    std::istringstream words(line);
    std::string time_word, command;
    words >> time_word >> command;
    uint64_t ms = 0;
    if (!ParseMs(time_word, &ms)) return fail("bad time \"" + time_word + "\" (milliseconds, 0 to 10^12)");
    // Line times are compared, not event times: after "500 tap ESC", whose release falls at 550, a
    // line at 520 is accepted.
    if (ms < last_line_ms)
      return fail("time goes backwards: " + std::to_string(ms) + " after " + std::to_string(last_line_ms));
    last_line_ms = ms;
    if (script.has_end) return fail("nothing may follow end");
    if (command.empty()) return fail("a command must follow the time");
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);

    if (command == "press" || command == "release") {
      if (args.size() != 1) return fail(command + " takes one key");
      KeyCode key = 0;
      if (!KeyByName(args[0], &key)) return fail("unknown key \"" + args[0] + "\"");
      add(ms, command == "press" ? ScriptEvent::Kind::kPress : ScriptEvent::Kind::kRelease, key, "");
    } else if (command == "tap") {
      if (args.empty() || args.size() > 2) return fail("tap takes a key and an optional hold time");
      KeyCode key = 0;
      if (!KeyByName(args[0], &key)) return fail("unknown key \"" + args[0] + "\"");
      uint64_t hold = Script::kTapHoldMs;
      if (args.size() == 2 && !ParseMs(args[1], &hold))
        return fail("bad hold time \"" + args[1] + "\" (milliseconds)");
      add(ms, ScriptEvent::Kind::kPress, key, "");
      // A hold of 0 puts press and release at one time; the stable sort below keeps the press
      // first.
      add(ms + hold, ScriptEvent::Kind::kRelease, key, "");
    } else if (command == "type") {
      // The text is the rest of the line, inner spaces included.
      size_t at = line.find(command, time_word.size()) + command.size();
      std::string text = Trim(line.substr(at));
      if (text.empty()) return fail("type takes some text");
      uint64_t t = ms;
      KeyCode shift_key = 0;
      KeyByName("LSHIFT", &shift_key);
      for (char c : text) {
        KeyCode key = 0;
        bool shift = false;
        if (!KeyOfCharacter(c, &key, &shift)) return fail(std::string("cannot type '") + c + "'");
        // For "1000 type Ab" Shift and A go down at 1000 and up at 1030, then B goes down at 1060
        // and up at 1090. The order of these calls keeps Shift around the key where times are
        // equal. kTypeHoldMs must not exceed kTypeKeyMs: Kbc ignores a press of a key still down,
        // so the second letter of "ll" would be lost.
        if (shift) add(t, ScriptEvent::Kind::kPress, shift_key, "");
        add(t, ScriptEvent::Kind::kPress, key, "");
        add(t + Script::kTypeHoldMs, ScriptEvent::Kind::kRelease, key, "");
        if (shift) add(t + Script::kTypeHoldMs, ScriptEvent::Kind::kRelease, shift_key, "");
        t += Script::kTypeKeyMs;
      }
    } else if (command == "shot") {
      if (args.size() != 1) return fail("shot takes one file name");
      if (!IsPlainPngName(args[0]))
        return fail("bad screenshot name \"" + args[0] + "\" (letters, digits, - _ . and .png at the end)");
      for (const ScriptEvent& e : script.events)
        if (e.kind == ScriptEvent::Kind::kShot && e.shot == args[0])
          return fail("screenshot " + args[0] + " is taken already on line " + std::to_string(e.line));
      add(ms, ScriptEvent::Kind::kShot, 0, args[0]);
    } else if (command == "end") {
      if (!args.empty()) return fail("end takes nothing");
      add(ms, ScriptEvent::Kind::kEnd, 0, "");
      script.has_end = true;
    } else {
      return fail("unknown command \"" + command + "\" (press, release, tap, type, shot, end)");
    }
  }
  // Reaching the end of the input does not set badbit, so only a read error lands here; n is then
  // the last line read.
  if (in.bad()) return fail("cannot be read");
  // Releases of taps fall after later lines; equal times keep the order in which they were made.
  std::stable_sort(script.events.begin(), script.events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.ms < b.ms; });
  // The latest event need not be the end line: "3000 tap ESC" followed by "3000 end" gives 3050.
  script.last_ms = script.events.empty() ? 0 : script.events.back().ms;
  *out = std::move(script);
  return true;
}

bool ReadScript(const std::string& path, Script* out, std::string* error) {
  std::string text, why;
  const ReadResult read = ReadFileUpTo(path, kMaxScriptBytes, &text, &why);
  if (read != ReadResult::kRead) {
    *error = read == ReadResult::kTooLarge ? why + ", more than a key script may be" : why;
    return false;
  }
  std::istringstream in(text);
  // The path serves as the script's name in messages. An empty file parses to no events and a
  // last_ms of 0.
  return ParseScript(in, path, out, error);
}

}  // namespace pc
