// Sprite lists: the named pictures of a sprite file as a doubly linked list in file
// order, found by exact name or by stepping forward from a named entry; the loader of
// the sprite file format (also used by the fonts).
// Depends on: base/types.h. Owns: SpriteHead, Sprite, SprStatus.
#pragma once

#include <cstdint>

#include "base/types.h"

constexpr int kSpriteNameBytes = 31;        // a name of at most 30 characters and its NUL
constexpr uint32_t kMaxSpriteWidth = 320;   // widest picture the screen can show
constexpr uint32_t kMaxSpriteHeight = 200;  // tallest picture the screen can show

struct SpriteListStruct {
  uint32_t width;
  uint32_t height;
  int32_t sizeOfData;            // bytes of data: width x height
  char info[kSpriteNameBytes];   // the entry's name
  unsigned char* data;           // width x height palette indices, 0 transparent
  SpriteListStruct* prev;
  SpriteListStruct* next;
};
typedef SpriteListStruct* SpriteList;

extern SpriteList SpriteHead;  // the list loaded from "vumo.spr"
extern SpriteList Sprite;      // the cursor into it
extern int SprStatus;          // records read by the last LoadSprite, or where it failed

boolean LoadSprite(const char* SpriteFilename, SpriteList* sprite, SpriteList* head);
//   builds a list from a sprite file; True loaded (the cursor on the last entry)
boolean InitSpriteList(unsigned int width, unsigned int height, SpriteList* newSprite);
//   a new one-entry list with cleared pixels; False when memory runs out or a size is 0
boolean AddToSpriteList(int width, int height, SpriteList* currentSprite);
//   a cleared entry linked after *currentSprite, which moves to it; False as above
void MoveSpriteListTo(SpriteList* currentSprite, SpriteList* newSprite);
//   *currentSprite = *newSprite
boolean MoveSpriteListForward(SpriteList* currentSprite);
//   the cursor one entry on; False, staying put, on the last entry
char MoveSpriteListToInfo(SpriteList* currentSprite, SpriteList* headSprite, const char* s);
//   the cursor on the first entry named exactly s: 0 found, 1 not found (cursor unchanged)
void FreeSpriteList(SpriteList head);
//   releases a list and its pixels (the game keeps its lists for the whole run; this is
//   for a list a failed load leaves behind)
