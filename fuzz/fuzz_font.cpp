// Fuzz target: the font loader, then a line of text in every code drawn with it.
// Depends on: screen/fonts.h. Owns: no globals.
#include "fuzz/fuzz_input.h"
#include "screen/fonts.h"
#include "screen/screen.h"

namespace {
char g_buffer[kFrameBytes];  // a picture-sized buffer the text is drawn into
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SolidFont font{};
  if (LoadSolidFont(WriteInput(data, size), &font)) {
    char text[32];
    for (int i = 0; i < 31; ++i) text[i] = static_cast<char>(size > static_cast<size_t>(i) ? data[i] | 1 : 'A');
    text[31] = '\0';
    OutSolidText(size > 0 ? data[0] : 1, size > 1 ? data[1] : 0, text, &font, 15, g_buffer);
  }
  FreeSpriteList(font.head);
  return 0;
}
