// The golden table: each recording in tests/golden replayed by the real program headless,
// and its pictures at the table's times and its sound between them held to the table's
// hashes. A change that moves one pixel or one sample fails the entry and names the times
// that moved; tools/golden.sh --approve takes the new hashes on purpose (with
// VUMO_GOLDEN_OUT=<dir> each entry's rows as measured go to <dir>/<entry>.rows).
// Table rows: "<entry> <ms> <picture> <sound>": the picture shown at <ms> (FNV-1a 64 of its
// RGB pixels) and the sound from the row before (or power-on) to <ms> (of its 16-bit
// samples); each entry's last row, "<entry> end - <sound>", is the sound from there to the
// program's end.
// Depends on: the game (VUMO_BINARY) and its data folder, tests/program_run.h (the runs, the
// screenshots), tests/golden/ (VUMO_GOLDEN_DIR: table.txt and <entry>.rec). Owns: no globals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program_run.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kWavHeader = 44;  // the capture's RIFF, fmt and data headers
constexpr int kSamplesPerMs = 48;  // the capture's 48000 Hz
constexpr const char* kEnd = "end";

struct Row {
  std::string ms;  // a time, or "end"
  std::string picture, sound;
};

struct Entry {
  std::string name;
  std::vector<Row> rows;
  std::string fault;  // what is wrong with its rows in the table, or ""
};
void PrintTo(const Entry& e, std::ostream* os) { *os << e.name; }

bool Digits(const std::string& s) {
  return !s.empty() && s.size() < 10 && s.find_first_not_of("0123456789") == std::string::npos;
}

// The table's entries in its order; comments (#) and blank lines skipped. An entry's rows
// are its times, rising, then its end row; a line that breaks that faults its entry.
std::vector<Entry> ReadTable() {
  std::vector<Entry> entries;
  const fs::path path = fs::path(VUMO_GOLDEN_DIR) / "table.txt";
  std::ifstream in(path);
  if (!in) return {{"table", {}, "no table at " + path.string()}};
  std::string line, extra;
  for (int number = 1; std::getline(in, line); ++number) {
    std::istringstream fields(line);
    std::string name;
    Row r;
    if (!(fields >> name) || name[0] == '#') continue;
    if (entries.empty() || entries.back().name != name) entries.push_back({name, {}, ""});
    Entry& e = entries.back();
    const bool whole = static_cast<bool>(fields >> r.ms >> r.picture >> r.sound) && !(fields >> extra);
    const bool ended = !e.rows.empty() && e.rows.back().ms == kEnd;
    const std::string& last = e.rows.empty() ? std::string() : e.rows.back().ms;
    const bool rising = r.ms == kEnd || (Digits(r.ms) && (!Digits(last) || std::stoul(r.ms) > std::stoul(last)));
    if (e.fault.empty() && (!whole || ended || !rising))
      e.fault = "line " + std::to_string(number) + " of the table: \"" + line + "\" is not its next row";
    e.rows.push_back(r);
  }
  for (Entry& e : entries)
    if (e.fault.empty() && (e.rows.empty() || e.rows.back().ms != kEnd)) e.fault = "its rows have no end row";
  return entries;
}

uint64_t Fnv1a(const uint8_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t k = 0; k < n; ++k) h = (h ^ p[k]) * 1099511628211ull;
  return h;
}

std::string Hex(uint64_t h) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

std::string ShotName(const std::string& ms) { return "g" + ms + ".png"; }

class Golden : public ::testing::TestWithParam<Entry> {};

TEST_P(Golden, ReplaysToTheSamePicturesAndSound) {
  const Entry& e = GetParam();
  ASSERT_EQ(e.fault, "") << e.name;
  const fs::path dir = vumo_test::Scratch("golden-", e.name);
  std::string script;
  for (const Row& r : e.rows)
    if (r.ms != kEnd) script += r.ms + " shot " + ShotName(r.ms) + "\n";
  vumo_test::WriteFile(dir / "shots.txt", script);
  const vumo_test::Result run =
      vumo_test::Run(VUMO_BINARY, dir,
                     {{"VUMO_REPLAY", (fs::path(VUMO_GOLDEN_DIR) / (e.name + ".rec")).string()},
                      {"VUMO_SCRIPT", (dir / "shots.txt").string()},
                      {"VUMO_CAPTURE", dir.string()}});
  // The recorded run ended by itself: so does its replay, with every picture taken.
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.err, "") << "the replay did not follow its recording";

  const std::string wav = vumo_test::ReadFile(dir / "sound.wav");
  ASSERT_GE(wav.size(), kWavHeader);
  ASSERT_EQ(wav.substr(36, 4), "data");
  const auto byte = [&](size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(wav[at])); };
  ASSERT_EQ(byte(24) | byte(25) << 8 | byte(26) << 16 | byte(27) << 24, kSamplesPerMs * 1000u) << "the capture's rate";
  const auto* samples = reinterpret_cast<const uint8_t*>(wav.data()) + kWavHeader;
  const size_t sampleBytes = wav.size() - kWavHeader;

  std::vector<Row> measured;
  size_t from = 0;  // the first byte of sound not yet hashed
  for (const Row& r : e.rows) {
    Row m{r.ms, "-", ""};
    size_t to = sampleBytes;
    if (r.ms != kEnd) {
      const vumo_test::Picture p = vumo_test::ReadPng(dir / ShotName(r.ms));
      ASSERT_TRUE(p.ok) << e.name << " at " << r.ms << " ms: no picture";
      m.picture = Hex(Fnv1a(p.rgb.data(), p.rgb.size()));
      to = std::min(sampleBytes, static_cast<size_t>(std::stoull(r.ms)) * kSamplesPerMs * 2);
    }
    m.sound = Hex(Fnv1a(samples + from, to - std::min(from, to)));
    from = std::max(from, to);
    measured.push_back(m);
  }

  if (const char* out = std::getenv("VUMO_GOLDEN_OUT")) {
    std::ofstream rows(fs::path(out) / (e.name + ".rows"));
    for (const Row& m : measured) rows << e.name << ' ' << m.ms << ' ' << m.picture << ' ' << m.sound << '\n';
  }

  std::string prev = "0";
  for (size_t k = 0; k < e.rows.size(); ++k) {
    const Row &want = e.rows[k], &got = measured[k];
    EXPECT_EQ(want.picture, got.picture) << e.name << ": the picture at " << want.ms << " ms moved ("
                                         << (dir / ShotName(want.ms)).string() << ")";
    EXPECT_EQ(want.sound, got.sound) << e.name << ": the sound from " << prev << " ms to "
                                     << (want.ms == kEnd ? "the end" : want.ms + " ms") << " moved";
    prev = want.ms;
  }
  if (HasFailure()) ADD_FAILURE() << "if the change is meant, tools/golden.sh --approve takes the new hashes";
  fs::remove(dir / "sound.wav");  // the long matches' sound is tens of megabytes
}

INSTANTIATE_TEST_SUITE_P(Table, Golden, ::testing::ValuesIn(ReadTable()),
                         [](const ::testing::TestParamInfo<Entry>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
