// Sprite lists and the sprite file loader.
// Depends on: sprites.h, platform/dos.h (files). Owns: SpriteHead, Sprite, SprStatus.
#include "screen/sprites.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/dos.h"

SpriteList SpriteHead = nullptr;
SpriteList Sprite = nullptr;
int SprStatus = 0;

namespace {

constexpr int kMaxRecords = 1024;  // more pictures than any sprite or font file holds

// A node with width x height cleared pixels, or null (also for a size of 0 or one the
// screen cannot show, which the file format allows but no picture of the game has).
SpriteList NewNode(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0 || width > kMaxSpriteWidth || height > kMaxSpriteHeight)
    return nullptr;
  SpriteList node = new (std::nothrow) SpriteListStruct();
  if (!node) return nullptr;
  size_t bytes = static_cast<size_t>(width * height);
  node->data = new (std::nothrow) unsigned char[bytes]();
  if (!node->data) {
    delete node;
    return nullptr;
  }
  node->width = static_cast<uint32_t>(width);
  node->height = static_cast<uint32_t>(height);
  node->sizeOfData = static_cast<int32_t>(bytes);
  return node;
}

bool ReadU32(std::FILE* f, uint32_t* v) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  *v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
       static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  return true;
}

long FileSize(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(f);
  std::rewind(f);
  return size;
}

}  // namespace

boolean InitSpriteList(unsigned int width, unsigned int height, SpriteList* newSprite) {
  SpriteList node = NewNode(width, height);
  if (!node) return False;
  *newSprite = node;
  return True;
}

boolean AddToSpriteList(int width, int height, SpriteList* currentSprite) {
  if (width <= 0 || height <= 0) return False;
  SpriteList node = NewNode(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
  if (!node) return False;
  SpriteList current = *currentSprite;
  node->prev = current;
  node->next = current->next;
  if (current->next) current->next->prev = node;
  current->next = node;
  *currentSprite = node;
  return True;
}

void MoveSpriteListTo(SpriteList* currentSprite, SpriteList* newSprite) { *currentSprite = *newSprite; }

boolean MoveSpriteListForward(SpriteList* currentSprite) {
  SpriteList current = *currentSprite;
  if (!current || !current->next) return False;
  current->next->prev = current;
  *currentSprite = current->next;
  return True;
}

char MoveSpriteListToInfo(SpriteList* currentSprite, SpriteList* headSprite, const char* s) {
  // The game looks names up many times a frame: most entries differ in their first letters,
  // so those are compared here before the whole name is.
  for (SpriteList node = *headSprite; node; node = node->next) {
    if (node->info[0] != s[0] || (s[0] != '\0' && node->info[1] != s[1])) continue;
    if (std::strcmp(node->info, s) == 0) {
      *currentSprite = node;
      return 0;
    }
  }
  return 1;
}

void FreeSpriteList(SpriteList head) {
  while (head) {
    SpriteList next = head->next;
    delete[] head->data;
    delete head;
    head = next;
  }
}

boolean LoadSprite(const char* SpriteFilename, SpriteList* sprite, SpriteList* head) {
  if (!SpriteFilename || SpriteFilename[0] == '\0') return False;
  std::FILE* f = OpenGameFile(SpriteFilename);
  if (!f) return False;
  long size = FileSize(f);
  uint64_t left = size > 0 ? static_cast<uint64_t>(size) : 0;  // bytes not read yet
  int count = 0;
  SpriteList last = nullptr;
  // A broken record fails as a record whose memory could not be had: status 1 for the
  // first, else the number of records read completely.
  auto fail = [&]() {
    SprStatus = count == 0 ? 1 : count;
    std::fclose(f);
    return False;
  };
  constexpr uint64_t kHeaderRest = 4 + kSpriteNameBytes + 4;  // height, name, sizeOfData
  uint64_t budget = 2 * left + kMaxSpriteWidth * kMaxSpriteHeight;  // pixel bytes a file may cost
  for (;;) {
    uint32_t width, height, stored;
    if (left < 4 || !ReadU32(f, &width)) break;  // fewer than 4 bytes left: the file's end
    left -= 4;
    char name[kSpriteNameBytes];
    if (left < kHeaderRest || count >= kMaxRecords || !ReadU32(f, &height) ||
        std::fread(name, 1, kSpriteNameBytes, f) != kSpriteNameBytes || !ReadU32(f, &stored))
      return fail();
    left -= kHeaderRest;
    // A record may hold fewer pixels than its picture (the rest stays transparent), but
    // never more than the file still has; and a file never costs more memory than a
    // couple of times its size.
    uint64_t pixels = static_cast<uint64_t>(width) * height;
    if (stored > left || pixels > budget) return fail();
    budget -= pixels;
    SpriteList node = last;
    if (count == 0) {
      if (!InitSpriteList(width, height, &node)) return fail();
      *head = node;
    } else if (width > kMaxSpriteWidth || height > kMaxSpriteHeight ||
               !AddToSpriteList(static_cast<int>(width), static_cast<int>(height), &node)) {
      return fail();
    }
    last = node;
    std::memcpy(node->info, name, kSpriteNameBytes);
    node->info[kSpriteNameBytes - 1] = '\0';
    // The node holds width x height bytes whatever the record says it stores: a shorter
    // record leaves the rest transparent, a longer one has its surplus skipped.
    size_t take = static_cast<size_t>(stored < pixels ? stored : pixels);
    if (std::fread(node->data, 1, take, f) != take) return fail();
    if (stored > pixels && std::fseek(f, static_cast<long>(stored - pixels), SEEK_CUR) != 0) return fail();
    left -= stored;
    ++count;
  }
  if (last) *sprite = last;
  SprStatus = count;
  std::fclose(f);
  return True;
}
