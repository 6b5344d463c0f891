// The browser's key map: KeyboardEvent.code names give the PC keys of their physical keys,
// the codes the SDL window gives for them, and every PC key of the map by HID usage has a
// name in the browser, and each key its name back.
// Depends on: platform/browser/browser_keymap.h, platform/hid_keymap.h. Owns: no globals.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

#include "platform/browser/browser_keymap.h"
#include "platform/hid_keymap.h"

namespace {

struct CodeCase {
  const char* code;
  pc::KeyCode key;
};
std::ostream& operator<<(std::ostream& os, const CodeCase& c) { return os << '"' << c.code << '"'; }

class BrowserKeymapCodes : public testing::TestWithParam<CodeCase> {};

TEST_P(BrowserKeymapCodes, GiveTheirSet1Codes) { EXPECT_EQ(pc::BrowserCodeToKey(GetParam().code), GetParam().key); }

INSTANTIATE_TEST_SUITE_P(
    Keys, BrowserKeymapCodes,
    testing::Values(CodeCase{"KeyA", 0x1E}, CodeCase{"KeyZ", 0x2C}, CodeCase{"KeyY", 0x15},
                    CodeCase{"Escape", 0x01}, CodeCase{"CapsLock", 0x3A}, CodeCase{"F1", 0x3B},
                    CodeCase{"F12", 0x58}, CodeCase{"ArrowUp", pc::kExtended | 0x48},
                    CodeCase{"ArrowRight", pc::kExtended | 0x4D}, CodeCase{"NumpadEnter", pc::kExtended | 0x1C},
                    CodeCase{"NumpadDivide", pc::kExtended | 0x35}, CodeCase{"ControlRight", pc::kExtended | 0x1D},
                    CodeCase{"IntlBackslash", 0x56}, CodeCase{"Backslash", 0x2B},
                    CodeCase{"MetaLeft", pc::kExtended | 0x5B}, CodeCase{"OSLeft", pc::kExtended | 0x5B},
                    CodeCase{"PrintScreen", pc::kPrintScreenKey}, CodeCase{"Pause", pc::kPauseKey},
                    // no PC key: the page keeps these
                    CodeCase{"", 0}, CodeCase{"keya", 0}, CodeCase{"Fn", 0}, CodeCase{"F13", 0},
                    CodeCase{"AudioVolumeUp", 0}, CodeCase{"NumpadEqual", 0}));

TEST(BrowserKeymap, NamesAreUniqueAndEachIsAPcKey) {
  std::set<std::string> names;
  const pc::BrowserKeyName* n = pc::BrowserKeyNames();
  for (size_t i = 0; i < pc::kBrowserKeyNames; ++i) {
    EXPECT_TRUE(names.insert(n[i].code).second) << n[i].code;
    EXPECT_NE(pc::BrowserCodeToKey(n[i].code), 0) << n[i].code;
  }
}

TEST(BrowserKeymap, NamesEveryKeyTheWindowKnowsAtItsUsage) {
  // SDL's scancodes are the USB HID usages, so the window and the page meet in one map.
  std::set<pc::KeyCode> window, page;
  for (int usage = 0; usage < 512; ++usage)
    if (pc::KeyCode k = pc::HidUsageToKey(usage)) window.insert(k);
  const pc::BrowserKeyName* n = pc::BrowserKeyNames();
  for (size_t i = 0; i < pc::kBrowserKeyNames; ++i) {
    EXPECT_EQ(pc::BrowserCodeToKey(n[i].code), pc::HidUsageToKey(n[i].usage)) << n[i].code;
    page.insert(pc::BrowserCodeToKey(n[i].code));
  }
  EXPECT_EQ(page, window);
}

// The page names each PC key by its first code name (the newer of two), as the touch controls
// are told their keys.
TEST(BrowserKeymap, EachKeyHasItsNameBack) {
  const pc::BrowserKeyName* n = pc::BrowserKeyNames();
  for (size_t i = 0; i < pc::kBrowserKeyNames; ++i) {
    const pc::KeyCode k = pc::BrowserCodeToKey(n[i].code);
    ASSERT_NE(pc::BrowserKeyCode(k), nullptr) << n[i].code;
    EXPECT_EQ(pc::BrowserCodeToKey(pc::BrowserKeyCode(k)), k) << n[i].code;
  }
  EXPECT_STREQ(pc::BrowserKeyCode(pc::kExtended | 0x5B), "MetaLeft");
  EXPECT_STREQ(pc::BrowserKeyCode(pc::kExtended | 0x48), "ArrowUp");
  EXPECT_STREQ(pc::BrowserKeyCode(0x48), "Numpad8");
  EXPECT_EQ(pc::BrowserKeyCode(0), nullptr);
}

}  // namespace
