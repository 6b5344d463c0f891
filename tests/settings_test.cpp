// The one rule for settings and numbers: what each kind of setting takes, that absent and
// empty both mean the default, and the message that names the setting and what it takes.
// Depends on: platform/settings.h, platform/sblaster.h, GoogleTest. Owns: no globals.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>

#include "platform/sblaster.h"
#include "platform/settings.h"

namespace {

constexpr const char* kName = "VUMO_TEST_SETTING";
constexpr uint64_t kUnset = 777;  // what a setting holds before it is read

struct NumberCase {
  const char* text;
  int base;
  uint64_t min, max;
  bool ok;
  uint64_t value;
};

std::ostream& operator<<(std::ostream& os, const NumberCase& c) {
  return os << "\"" << c.text << "\" base " << c.base << " in " << c.min << ".." << c.max;
}

TEST(Settings, NumbersArePlainDigitsInTheirRange) {
  const NumberCase cases[] = {
      {"3", 10, 1, 16, true, 3},
      {"16", 10, 1, 16, true, 16},
      {"007", 10, 1, 16, true, 7},
      {"0", 10, 1, 16, false, 0},
      {"17", 10, 1, 16, false, 0},
      {"", 10, 0, 16, false, 0},
      {" 3", 10, 1, 16, false, 0},
      {"3 ", 10, 1, 16, false, 0},
      {"3\t", 10, 1, 16, false, 0},
      {"+3", 10, 1, 16, false, 0},
      {"-5", 10, 0, UINT64_MAX, false, 0},
      {"1e3", 10, 0, UINT64_MAX, false, 0},
      {"1a", 10, 0, UINT64_MAX, false, 0},  // a's value is the base itself: not a decimal digit
      {"9", 10, 0, UINT64_MAX, true, 9},
      {"fF", 16, 0, 0xFFFF, true, 0xFF},
      {"0x1E", 16, 0, 0xFFFF, false, 0},
      {"1e", 16, 0, 0xFFFF, true, 0x1E},
      {"E048", 16, 0, 0xFFFF, true, 0xE048},
      {"10000", 16, 0, 0xFFFF, false, 0},
      {"18446744073709551615", 10, 0, UINT64_MAX, true, UINT64_MAX},
      {"18446744073709551616", 10, 0, UINT64_MAX, false, 0},
      {"99999999999999999999999", 10, 0, UINT64_MAX, false, 0},
      {"4294967295", 10, 0, 1573039, false, 0},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c);
    uint64_t v = kUnset;
    EXPECT_EQ(pc::ParseNumber(c.text, c.base, c.min, c.max, &v), c.ok);
    EXPECT_EQ(v, c.ok ? c.value : kUnset);
  }
}

// One kind of setting with one value: absent (null), empty, or text.
enum class Kind { kFlag, kNumber, kPort, kPath };

struct SettingCase {
  Kind kind;
  const char* value;   // null: not set at all
  bool ok;
  const char* result;  // what it reads as, or the message after "VUMO_TEST_SETTING="
};

std::ostream& operator<<(std::ostream& os, const SettingCase& c) {
  return os << static_cast<int>(c.kind) << " " << (c.value ? "\"" + std::string(c.value) + "\"" : "unset");
}

// Reads the setting as its kind, from a default of "default", 0, 220H or 3.
std::string Read(Kind kind, bool* ok, std::string* error) {
  switch (kind) {
    case Kind::kFlag: {
      bool v = false;
      *ok = pc::FlagSetting(kName, &v, error);
      return v ? "on" : "off";
    }
    case Kind::kNumber: {
      int v = 3;
      *ok = pc::IntSetting(kName, 1, 16, &v, error);
      return std::to_string(v);
    }
    case Kind::kPort: {
      int v = 0x220;
      *ok = pc::PortSetting(kName, &v, error);
      return v == pc::SoundBlaster::kNoCard ? "none" : std::to_string(v);
    }
    case Kind::kPath: {
      std::string v = "default";
      *ok = pc::PathSetting(kName, &v, error);
      return v;
    }
  }
  return "";
}

TEST(Settings, EverySettingByOneRule) {
  const SettingCase cases[] = {
      // Absent and empty are the default, for every kind.
      {Kind::kFlag, nullptr, true, "off"},
      {Kind::kFlag, "", true, "off"},
      {Kind::kNumber, nullptr, true, "3"},
      {Kind::kNumber, "", true, "3"},
      {Kind::kPort, nullptr, true, "544"},
      {Kind::kPort, "", true, "544"},
      {Kind::kPath, nullptr, true, "default"},
      {Kind::kPath, "", true, "default"},
      // 0/1 settings are strict.
      {Kind::kFlag, "1", true, "on"},
      {Kind::kFlag, "0", true, "off"},
      {Kind::kFlag, "abc", false, "abc: takes 0 or 1"},
      {Kind::kFlag, "yes", false, "yes: takes 0 or 1"},
      {Kind::kFlag, " 1", false, " 1: takes 0 or 1, with no blanks"},
      {Kind::kFlag, "01", false, "01: takes 0 or 1"},
      // Numbers: digits only, blanks neither before nor after.
      {Kind::kNumber, "16", true, "16"},
      {Kind::kNumber, " 3", false, " 3: takes a whole number from 1 to 16, with no blanks"},
      {Kind::kNumber, "3 ", false, "3 : takes a whole number from 1 to 16, with no blanks"},
      {Kind::kNumber, "0", false, "0: takes a whole number from 1 to 16"},
      {Kind::kNumber, "big", false, "big: takes a whole number from 1 to 16"},
      // Ports in hex, or none.
      {Kind::kPort, "240", true, "576"},
      {Kind::kPort, "none", true, "none"},
      {Kind::kPort, "0", true, "none"},
      {Kind::kPort, "FFF0", true, "65520"},
      {Kind::kPort, "FFF1", false, "FFF1: takes a port in hex from 100 to FFF0, or none"},
      {Kind::kPort, "0x220", false, "0x220: takes a port in hex from 100 to FFF0, or none"},
      {Kind::kPort, " 220", false, " 220: takes a port in hex from 100 to FFF0, or none, with no blanks"},
      // Names are taken whole, but blanks at their ends are a slip.
      {Kind::kPath, "a b.rec", true, "a b.rec"},
      {Kind::kPath, "run.rec ", false, "run.rec : takes a file or folder name, with no blanks at either end"},
  };
  for (const SettingCase& c : cases) {
    SCOPED_TRACE(c);
    if (c.value) {
      setenv(kName, c.value, 1);
    } else {
      unsetenv(kName);
    }
    bool ok = false;
    std::string error;
    std::string got = Read(c.kind, &ok, &error);
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(got, c.result);
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(error, std::string(kName) + "=" + c.result);
    }
    EXPECT_EQ(pc::SettingGiven(kName), c.value && *c.value);
  }
  unsetenv(kName);
}

}  // namespace
