// The sprite catalogue check: every name the game looks up, the runs of entries it steps
// through, and the sizes that match setup divides by or places with.
// Depends on: catalogue.h, game/setup.h, screen/sprites.h. Owns: no globals.
#include "game/catalogue.h"

#include <cstdio>
#include <cstring>

#include "game/setup.h"

namespace {

// Every entry that match setup, the frame and the specials look up by name.
const char* const kNames[] = {
    "BLUE PADDLE",     "THE BALL",       "TEMP BALL",          "GOOF BALL",
    "BRICK 1",         "GOAL BRICK",     "BALL BLOB",          "HAPPY HOUSE",
    "MR. HAPPY",       "ZOOM LEFT 1",    "JUKE BOX",           "POWER UP",
    "THE BLACK HOLE",  "BALL BLOB READY", "HOSPITAL READY",    "BALL BLOB AND HOSPITAL READY",
    "CLOSED FOR BUSINESS", "HAPPY HOUSE IS ON THE CASE",
};

// A named entry and the entries that must follow it: the frames and looks stepped to.
struct Run {
  const char* name;
  int after;
};
const Run kRuns[] = {
    {"BLUE PADDLE", 1}, {"THE BALL", 1},    {"BRICK 1", 5},
    {"GOAL BRICK", 2},  {"BALL BLOB", 9},   {"HAPPY HOUSE", 3},
};

// The objects match setup places at random in the brick field until a place is clear,
// and how many centres each must keep away from (the middle, and those placed before).
struct Hidden {
  const char* name;
  int avoids;
};
const Hidden kHidden[] = {{"BALL BLOB", 1}, {"HAPPY HOUSE", 2}, {"JUKE BOX", 3}};

constexpr int kNearSide = 2 * kNearBy + 1;  // centres one avoided point rules out, each way

SpriteList Find(SpriteList head, const char* name) {
  for (SpriteList s = head; s; s = s->next)
    if (std::strcmp(s->info, name) == 0) return s;
  return nullptr;
}

long Width(SpriteList s) { return static_cast<long>(s->width); }
long Height(SpriteList s) { return static_cast<long>(s->height); }

}  // namespace

boolean CheckCatalogue(SpriteList head, char* message) {
  auto fail = [message](const char* format, const char* name, long a = 0, long b = 0, long c = 0, long d = 0) {
    std::snprintf(message, kCatalogueMessageBytes, format, name, a, b, c, d);
    return False;
  };
  for (const char* name : kNames)
    if (!Find(head, name)) return fail("no entry \"%s\"", name);

  for (const Run& run : kRuns) {
    SpriteList s = Find(head, run.name);
    int found = 0;
    while (found < run.after && s->next) {
      s = s->next;
      ++found;
    }
    if (found < run.after)
      return fail("\"%s\" needs %ld entries after it, the file has %ld", run.name, run.after, found);
  }

  SpriteList brick = Find(head, "BRICK 1");
  if (brick->width == 0 || brick->height == 0)
    return fail("\"%s\" is %ld x %ld: a brick needs a size", "BRICK 1", Width(brick), Height(brick));
  const long fieldWidth = kBricksAcross * Width(brick);  // the field is 12 x 15 bricks
  const long fieldHeight = kBricksDown * Height(brick);

  SpriteList zoom = Find(head, "ZOOM LEFT 1");
  if (Height(zoom) >= kZoomRows)
    return fail("\"%s\" is %ld high: a zoom must be less than %ld high", "ZOOM LEFT 1", Height(zoom), kZoomRows);

  for (const Hidden& hidden : kHidden) {
    SpriteList s = Find(head, hidden.name);
    const long w = Width(s), h = Height(s);
    if (w >= fieldWidth || h >= fieldHeight)
      return fail("\"%s\" is %ld x %ld: it must be narrower than the brick field (%ld) and lower (%ld)",
                  hidden.name, w, h, fieldWidth, fieldHeight);
    // Each avoided centre rules out at most 51 x 51 of the places; with more places than
    // that a random search always finds a clear one.
    if ((fieldWidth - w) * (fieldHeight - h) <= static_cast<long>(hidden.avoids) * kNearSide * kNearSide)
      return fail("\"%s\" is %ld x %ld: too big to find a clear place in the brick field (%ld x %ld)",
                  hidden.name, w, h, fieldWidth, fieldHeight);
  }
  message[0] = '\0';
  return True;
}
