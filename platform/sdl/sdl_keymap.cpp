// The window's keys as the PC keyboard's: SDL's scancodes are the USB HID keyboard usages,
// which platform/hid_keymap.h maps.
// Depends on: sdl_keymap.h, platform/hid_keymap.h, SDL_scancode.h. Owns: no globals.
#include "platform/sdl/sdl_keymap.h"

#include <SDL_scancode.h>

#include "platform/hid_keymap.h"

namespace pc {

// SDL numbers its scancodes by the HID usage page, as the table does.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_ESCAPE == 0x29 && SDL_SCANCODE_CAPSLOCK == 0x39 &&
                  SDL_SCANCODE_KP_ENTER == 0x58 && SDL_SCANCODE_NONUSBACKSLASH == 0x64 &&
                  SDL_SCANCODE_APPLICATION == 0x65 && SDL_SCANCODE_LCTRL == 0xE0 && SDL_SCANCODE_RGUI == 0xE7 &&
                  SDL_NUM_SCANCODES == 512,
              "SDL's scancodes are the USB HID keyboard usages");

KeyCode SdlScancodeToKey(int scancode) { return HidUsageToKey(scancode); }

}  // namespace pc
