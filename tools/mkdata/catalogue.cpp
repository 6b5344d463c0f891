// The sprite catalogue the game relies on, as a table, and its checks.
// Depends on: catalogue.h, base/colours.h (the entries a picture is drawn in). Owns: no globals.
#include "tools/mkdata/catalogue.h"

#include <array>
#include <map>
#include <optional>

#include "base/colours.h"

namespace mkdata {
namespace {

// This sizes runNames, and CheckRun and CheckSize index that array with k - 1 for each k up to
// run. No entry's run may exceed it, so a longer run in the table needs this raised first.
constexpr int kMaxRun = 9;  // the longest run after a named entry: the ball box's frames

enum class SizeRule {
  kAny,        // no size the game relies on
  // The size binds the run as well as the named entry, apart from run entries that have a size
  // rule of their own.
  kExact,      // exactly width x height
  kAtMost,     // at most width x height (and the run shares the named entry's size)
  // Only the named entry is compared, against the size the other sprite really has in the file;
  // its run is not looked at.
  kSameAs,     // the size of the entry named by sameAs
};

// A colour rule: the entry at offset from the named one may use only first..first+3 and 0.
struct ColourRule {
  // 0 is the named entry itself. An offset past the entry's run in kCatalogue makes At return
  // nothing, so the rule would be skipped without a message.
  int offset;
  int first;
  const char* role;
};

// A named entry and the run that must follow it.
struct CatalogueEntry {
  const char* name;
  int run;                              // entries that must follow it, in order
  // Slot k - 1 belongs to entry +k. For THE BALL, {nullptr, "TEMP BALL"} lets +1 have any name
  // outside the catalogue, while +2 must be TEMP BALL.
  std::array<const char*, kMaxRun> runNames;  // names the run's entries must have, or null
  SizeRule size;
  int width, height;
  const char* sameAs;
  // Goes into the size messages as a string, so it may be null only with kAny, which never gets
  // that far.
  const char* why;
};

// Every name here must be in the file, even one with kAny and no run, because FindNames reports
// each one it can't find. The order of the rows decides only the order of the messages.
const CatalogueEntry kCatalogue[] = {
    {"BLUE PADDLE", 1, {}, SizeRule::kExact, 5, 20, nullptr,
     "a touching ball is always within 12 pixels of a paddle's centre"},
    {"THE BALL", 2, {nullptr, "TEMP BALL"}, SizeRule::kExact, 4, 4, nullptr,
     "a ball's centre is at x + 2 and a width-4 ball at x 314 is a goal"},
    {"TEMP BALL", 0, {}, SizeRule::kExact, 4, 4, nullptr, "it is drawn where a ball is"},
    {"GOOF BALL", 0, {}, SizeRule::kAny, 0, 0, nullptr, nullptr},
    {"BRICK 1", 5, {}, SizeRule::kExact, 9, 11, nullptr,
     "12 x 15 bricks from (103, 23) fill the field down to row 188"},
    {"GOAL BRICK", 2, {"GOAL BRICK 2", "GOAL BRICK 3"}, SizeRule::kExact, 4, 5, nullptr,
     "27 goal bricks with 1-pixel gaps fit from row 25 and end before the pulled-back paddle"},
    {"GOAL BRICK 2", 0, {}, SizeRule::kAny, 0, 0, nullptr, nullptr},
    {"GOAL BRICK 3", 0, {}, SizeRule::kAny, 0, 0, nullptr, nullptr},
    {"BALL BLOB", 9, {}, SizeRule::kAtMost, kMaxHiddenSize, kMaxHiddenSize, nullptr,
     "the ball box hides under the bricks"},
    {"HAPPY HOUSE", 3, {}, SizeRule::kAtMost, kMaxHiddenSize, kMaxHiddenSize, nullptr,
     "the happy house hides under the bricks"},
    {"MR. HAPPY", 0, {}, SizeRule::kExact, 5, 7, nullptr,
     "a happy man below the lowest paddle stays on screen"},
    {"ZOOM LEFT 1", 0, {}, SizeRule::kAny, 0, 0, nullptr, nullptr},
    {"JUKE BOX", 0, {}, SizeRule::kAny, 0, 0, nullptr, nullptr},
    {"POWER UP", 0, {}, SizeRule::kAny, 0, 0, nullptr, nullptr},
    {"THE BLACK HOLE", 0, {}, SizeRule::kExact, 8, 8, nullptr,
     "the black hole is placed at the field's centre minus 4"},
    {"BALL BLOB READY", 0, {}, SizeRule::kExact, 8, 8, nullptr,
     "the signs are drawn over the black hole"},
    {"HOSPITAL READY", 0, {}, SizeRule::kExact, 8, 8, nullptr,
     "the signs are drawn over the black hole"},
    {"BALL BLOB AND HOSPITAL READY", 0, {}, SizeRule::kExact, 8, 8, nullptr,
     "the signs are drawn over the black hole"},
    {"CLOSED FOR BUSINESS", 0, {}, SizeRule::kSameAs, 0, 0, "BALL BLOB",
     "it clears the closed ball box"},
    {"HAPPY HOUSE IS ON THE CASE", 0, {}, SizeRule::kSameAs, 0, 0, "HAPPY HOUSE",
     "it is drawn in place of the happy house"},
};

// Masks: the entry at offset from the named one may paint only where the named one paints.
struct MaskRule {
  const char* name;
  int offset;
  const char* why;
};
const MaskRule kMasks[] = {
    {"BLUE PADDLE", 1, "the left paddle's picture erases both paddles"},
    {"THE BALL", 1, "the first ball's picture erases every ball"},
    {"THE BALL", 2, "the first ball's picture erases every ball"},
};

struct ColourRuleOf {
  const char* name;
  ColourRule rule;
};
const ColourRuleOf kColours[] = {
    {"BLUE PADDLE", {0, kPlayerColor[0], "the left paddle"}},
    {"BLUE PADDLE", {1, kPlayerColor[1], "the right paddle"}},
    {"THE BALL", {0, kBallColor[0], "ball 0"}},
    {"THE BALL", {1, kBallColor[1], "ball 1"}},
    {"THE BALL", {2, kMultiBallColor, "a multi-ball ball"}},
};

// Tells CheckSize whether a named run entry is measured under its own row. TEMP BALL is, so THE
// BALL's run leaves it out; GOAL BRICK 2 has kAny, so it is held to GOAL BRICK's 4x5 instead.
bool HasOwnSize(const std::string& name) {
  for (const CatalogueEntry& e : kCatalogue)
    if (name == e.name) return e.size != SizeRule::kAny;
  return false;
}

std::string SizeText(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// How a message names the entry at offset from the named one.
std::string Describe(const std::vector<SpriteRecord>& records, size_t index, const char* named, int offset) {
  if (offset == 0) return "sprite " + Quote(named);
  return "sprite " + Quote(records[index].name) + " (entry +" + std::to_string(offset) + " after " +
         Quote(named) + ")";
}

// Keeps references to the records, the file name and the diagnostics, so all three must outlive
// it. One object serves one Run: at_ is not cleared, and a second pass would report every sprite
// found as given again.
class Checker {
 public:
  Checker(const std::vector<SpriteRecord>& records, const std::string& file, int endLine, Diags& diags)
      : records_(records), file_(file), endLine_(endLine), diags_(diags) {}

  // The order matters. FindNames fills at_, CheckRun needs that and fills runIntact_, and At
  // answers from both. Were sizes, masks or colours checked before the runs, At would find nothing
  // and those checks would pass silently.
  void Run() {
    FindNames();
    for (const CatalogueEntry& e : kCatalogue) CheckRun(e);
    for (const CatalogueEntry& e : kCatalogue) CheckSize(e);
    for (const MaskRule& m : kMasks) CheckMask(m);
    for (const ColourRuleOf& c : kColours) CheckColours(c.name, c.rule);
  }

 private:
  void Fail(int line, std::string what) { diags_.push_back({file_, line, std::move(what)}); }

  void FindNames() {
    for (const CatalogueEntry& e : kCatalogue) catalogueNames_[e.name] = true;
    for (size_t i = 0; i < records_.size(); ++i) {
      const SpriteRecord& r = records_[i];
      // Sprites outside the catalogue may share a name; only repeated catalogue names are
      // reported.
      if (!catalogueNames_.count(r.name)) continue;
      auto found = at_.find(r.name);
      if (found != at_.end()) {
        Fail(r.line, "sprite " + Quote(r.name) + " given again (first at line " +
                         std::to_string(records_[found->second].line) +
                         "); the game finds only the first");
        // at_ keeps the first index, so all later checks look at the first sprite of that name.
        continue;
      }
      at_[r.name] = i;
    }
    // A missing sprite has no line of its own, so the message takes endLine_. The checks that
    // start from that name then return quietly, which avoids piling more messages on the same
    // cause.
    for (const CatalogueEntry& e : kCatalogue) {
      if (!at_.count(e.name))
        Fail(endLine_, "no sprite " + Quote(e.name) + "; the game looks it up by name");
    }
  }

  // The index of the entry at offset from the named one, if the run holds it.
  std::optional<size_t> At(const char* name, int offset) const {
    auto found = at_.find(name);
    if (found == at_.end()) return std::nullopt;
    size_t index = found->second + static_cast<size_t>(offset);
    // Offsets beyond the intact part of the run give nothing, since the entry there may be an
    // unrelated sprite. If THE BALL's run stands only up to +1, offsets 0 and 1 give an index and
    // 2 does not. The count test also keeps at() from throwing.
    if (index >= records_.size() || !runIntact_.count(name) || offset > runIntact_.at(name))
      return std::nullopt;
    return index;
  }

  void CheckRun(const CatalogueEntry& e) {
    auto found = at_.find(e.name);
    if (found == at_.end()) return;
    size_t start = found->second;
    const SpriteRecord& head = records_[start];
    int intact = 0;
    // Stops at the first fault, because one missing entry shifts all that follow and would set off
    // a message for each. With BRICK 1 followed by four bricks and then GOAL BRICK, k = 5 fails
    // and intact stays 4.
    for (int k = 1; k <= e.run; ++k) {
      size_t index = start + static_cast<size_t>(k);
      if (index >= records_.size()) {
        Fail(head.line, "sprite " + Quote(e.name) + " needs " + std::to_string(e.run) +
                            " entries right after it; the file ends after " + std::to_string(k - 1));
        break;
      }
      const SpriteRecord& r = records_[index];
      const char* want = e.runNames[static_cast<size_t>(k - 1)];
      if (want && r.name != want) {
        Fail(r.line, "entry +" + std::to_string(k) + " after " + Quote(e.name) + " is " + Quote(r.name) +
                         "; the game steps to " + Quote(want) + " there");
        break;
      }
      // A slot without a required name still may not hold a catalogue sprite: that means the run
      // is too short and the next sprite has begun.
      if (!want && catalogueNames_.count(r.name)) {
        Fail(r.line, "entry +" + std::to_string(k) + " after " + Quote(e.name) + " is " + Quote(r.name) +
                         ", another catalogue entry; " + Quote(e.name) + " needs " +
                         std::to_string(e.run) + " entries of its own after it");
        break;
      }
      intact = k;
    }
    // Stored for a run of 0 too, as At needs a record here even for offset 0.
    runIntact_[e.name] = intact;
  }

  void CheckSize(const CatalogueEntry& e) {
    if (e.size == SizeRule::kAny || !at_.count(e.name)) return;
    const SpriteRecord& head = records_[at_.at(e.name)];
    int w = e.width, h = e.height;
    if (e.size == SizeRule::kSameAs) {
      auto other = at_.find(e.sameAs);
      if (other == at_.end()) return;
      w = records_[other->second].width;
      h = records_[other->second].height;
      if (head.width != w || head.height != h)
        Fail(head.line, "sprite " + Quote(e.name) + " is " + SizeText(head.width, head.height) +
                            "; it must have the size of " + Quote(e.sameAs) + ", " + SizeText(w, h) +
                            " (" + e.why + ")");
      return;
    }
    // The table's size is only a ceiling for the named entry. The frames are then held to that
    // entry's actual size, even if it has just failed the ceiling.
    if (e.size == SizeRule::kAtMost) {
      if (head.width > w || head.height > h)
        Fail(head.line, "sprite " + Quote(e.name) + " is " + SizeText(head.width, head.height) +
                            "; at most " + SizeText(w, h) + " stays well inside the " +
                            SizeText(kFieldWidth, kFieldHeight) + " brick field (" + e.why + ")");
      w = head.width;  // the run shares the named entry's size
      h = head.height;
    }
    for (int k = 0; k <= e.run; ++k) {
      std::optional<size_t> index = At(e.name, k);
      // The rest of the run is out of reach as well, and CheckRun has already reported why.
      if (!index) break;
      const SpriteRecord& r = records_[*index];
      if (e.size == SizeRule::kAtMost && k == 0) continue;
      const char* runName = k > 0 ? e.runNames[static_cast<size_t>(k - 1)] : nullptr;
      if (runName && HasOwnSize(runName)) continue;  // checked under its own name
      if (r.width == w && r.height == h) continue;
      std::string rule = e.size == SizeRule::kAtMost
                             ? "every frame has the size of " + Quote(e.name) + ", " + SizeText(w, h)
                             : "the game needs " + SizeText(w, h) + " (" + e.why + ")";
      Fail(r.line, Describe(records_, *index, e.name, k) + " is " + SizeText(r.width, r.height) + "; " + rule);
    }
  }

  void CheckMask(const MaskRule& m) {
    std::optional<size_t> base = At(m.name, 0);
    std::optional<size_t> over = At(m.name, m.offset);
    if (!base || !over) return;
    const SpriteRecord& b = records_[*base];
    const SpriteRecord& o = records_[*over];
    // Equal sizes make index i the same pixel in both pictures; without this test the loop could
    // read past the end of b.pixels.
    if (b.width != o.width || b.height != o.height) return;  // the size check says it
    // The rule runs one way: the named picture may paint pixels that the other leaves transparent.
    // The first offending pixel ends the check, so each rule gives at most one message.
    for (size_t i = 0; i < o.pixels.size(); ++i) {
      if (o.pixels[i] != 0 && b.pixels[i] == 0) {
        // Pixels are stored row by row: in a picture 5 wide, index 12 is x = 2, y = 2.
        int x = static_cast<int>(i) % o.width, y = static_cast<int>(i) / o.width;
        Fail(o.line, Describe(records_, *over, m.name, m.offset) + " paints pixel (" + std::to_string(x) +
                         ", " + std::to_string(y) + ") that " + Quote(m.name) + " leaves transparent (" +
                         m.why + ")");
        return;
      }
    }
  }

  void CheckColours(const char* name, const ColourRule& c) {
    std::optional<size_t> index = At(name, c.offset);
    if (!index) return;
    const SpriteRecord& r = records_[*index];
    for (size_t i = 0; i < r.pixels.size(); ++i) {
      int p = r.pixels[i];
      // With first at 40, colours 0 and 40 to 43 pass, while 39 and 44 are reported.
      if (p == 0 || (p >= c.first && p <= c.first + 3)) continue;
      int x = static_cast<int>(i) % r.width, y = static_cast<int>(i) / r.width;
      Fail(r.line, Describe(records_, *index, name, c.offset) + " uses colour " + std::to_string(p) + " at (" +
                       std::to_string(x) + ", " + std::to_string(y) + "); " + c.role + " draws only in " +
                       std::to_string(c.first) + "-" + std::to_string(c.first + 3) + " (and 0)");
      return;
    }
  }

  const std::vector<SpriteRecord>& records_;
  const std::string& file_;
  int endLine_;
  Diags& diags_;
  // Used as a set: only the presence of a key is tested, never the bool.
  std::map<std::string, bool> catalogueNames_;
  std::map<std::string, size_t> at_;      // first index of each catalogue name
  std::map<std::string, int> runIntact_;  // how far each run stands as it should
};

}  // namespace

// Problems are appended to diags, and what it already holds stays. An empty records list yields
// one message for each catalogue entry, all at endLine.
void CheckCatalogue(const std::vector<SpriteRecord>& records, const std::string& file, int endLine,
                    Diags& diags) {
  Checker(records, file, endLine, diags).Run();
}

}  // namespace mkdata
