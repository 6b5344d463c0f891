// Fuzz target: the sprite file loader, then a walk and a draw of every entry it built.
// Depends on: screen/sprites.h, screen/blit.h. Owns: no globals.
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "screen/blit.h"
#include "screen/screen.h"
#include "screen/sprites.h"

namespace {
char g_buffer[kVaddr2Bytes];  // a picture-sized buffer the entries are drawn into

}  // namespace

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SpriteList cursor = nullptr, head = nullptr;
  if (LoadSprite(WriteInput(data, size), &cursor, &head) || head) {
    int x = size > 0 ? data[0] - 128 : 0, y = size > 1 ? data[1] - 64 : 0;
    for (SpriteList s = head; s; s = s->next) {
      DrawSprite(x, y, s, g_buffer);
      EraseSprite(320 - x, 200 - y, s, 70, g_buffer);
    }
    MoveSpriteListToInfo(&cursor, &head, "BRICK 1");
  }
  FreeSpriteList(head);
  return 0;
}
