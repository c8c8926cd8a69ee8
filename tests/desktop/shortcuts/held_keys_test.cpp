// The held-key test over the Windows key table, with the keys the test holds.
#include "desktop/shortcuts/held_keys.hpp"

#include <gtest/gtest.h>

#include "fake_key_state.hpp"
#include "settings/accelerator.hpp"

namespace sorivane::test {
namespace {

// The text must parse, since the result is unwrapped without a check.
Shortcut shortcut(std::string_view text) { return parse_accelerator(text).value(); }

TEST(HeldKeys, EveryRegistrableKeyHasAVirtualKeyCode) {
  // A fixed count makes adding or removing a registrable key a deliberate change here as well,
  // while the loop catches a name that has no code.
  EXPECT_EQ(all_key_codes().size(), 117u);
  for (std::string_view name : all_key_codes()) EXPECT_TRUE(windows_virtual_key(name).has_value()) << name;
  struct Case {
    std::string_view name;
    std::optional<std::uint8_t> code;
  };
  // Numbered keys count up from a base: F24 is 0x70 + 23 = 0x87 and Numpad9 is 0x60 + 9 = 0x69.
  // Names are matched exactly, so a number out of range (F0, F25), a leading zero (F01) or a wrong
  // letter case (Keya) gives no code.
  for (const Case& c : std::vector<Case>{{"KeyA", 0x41},
                                         {"KeyZ", 0x5A},
                                         {"Digit0", 0x30},
                                         {"Numpad9", 0x69},
                                         {"F1", 0x70},
                                         {"F24", 0x87},
                                         {"F25", std::nullopt},
                                         {"F0", std::nullopt},
                                         {"F01", std::nullopt},
                                         {"Keya", std::nullopt},
                                         {"NumpadEnter", 0x0D},
                                         {"Enter", 0x0D},
                                         {"MediaPause", 0x13},
                                         {"NumpadEqual", 0x45},
                                         {"MediaPlay", 0xFA},
                                         {"ContextMenu", std::nullopt}})
    EXPECT_EQ(windows_virtual_key(c.name), c.code) << c.name;
}

TEST(HeldKeys, TheCombinationCountsOnlyWithExactlyItsModifiers) {
  constexpr KeyCode kCtrl = 0x11, kAlt = 0x12, kShift = 0x10, kLeftWin = 0x5B, kRightWin = 0x5C, kUp = 0x26,
                    kEnter = 0x0D;
  struct Case {
    const char* shortcut;
    std::set<KeyCode> held;
    bool down;
  };
  FakeKeyState keys;
  // One extra modifier is enough to make the answer false, and so is a missing modifier or main
  // key. Either Windows key satisfies Super, but with a shortcut that lacks Super either one would
  // count as extra. Both Enter keys share 0x0D, so the held state cannot tell them apart.
  for (const Case& c : std::vector<Case>{
           {"Ctrl+Alt+ArrowUp", {kCtrl, kAlt, kUp}, true},
           {"Ctrl+Alt+ArrowUp", {kCtrl, kAlt, kShift, kUp}, false},
           {"Ctrl+Alt+ArrowUp", {kUp}, false},
           {"Ctrl+Alt+ArrowUp", {kCtrl, kAlt}, false},
           {"Ctrl+Alt+ArrowUp", {kCtrl, kAlt, kUp, kRightWin}, false},
           {"Super+Ctrl+ArrowUp", {kCtrl, kLeftWin, kUp}, true},
           {"Super+Ctrl+ArrowUp", {kCtrl, kRightWin, kUp}, true},
           {"Shift+Ctrl+F24", {kCtrl, kShift, 0x87}, true},
           {"Ctrl+NumpadEnter", {kCtrl, kEnter}, true},
           {"Ctrl+Enter", {kCtrl, kEnter}, true},
       }) {
    // hold() replaces the whole set, so no key from the previous case stays down.
    keys.hold(c.held);
    EXPECT_EQ(shortcut_still_down(shortcut(c.shortcut), keys), c.down) << c.shortcut << " with " << c.held.size();
  }
}

}  // namespace
}  // namespace sorivane::test
