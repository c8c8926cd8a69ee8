// The X11 key table: every registrable name has a keysym of its own kind.
#include "platform/linux/x11_keysyms.hpp"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "settings/accelerator.hpp"

namespace sorivane {
namespace {

TEST(X11Keysyms, EveryRegistrableKeyHasOneAndTheKeypadKeysAreTheirOwn) {
  // A code that joins the list without getting a keysym fails here, with its name in the message.
  for (std::string_view name : all_key_codes()) EXPECT_TRUE(x11_keysym(name).has_value()) << name;
  struct Case {
    std::string_view name;
    // Empty when the name must have no keysym.
    std::optional<unsigned long> keysym;
  };
  // Letters expect the unshifted keysym, XK_a and not XK_A. Keypad keys must not fall back to
  // their main-block twins: Numpad0 is XK_KP_0, not XK_0. F25 expects nothing although X11 defines
  // a keysym for it, so the table has to stop at F24.
  for (const Case& c : std::vector<Case>{{"KeyA", XK_a},
                                         {"KeyZ", XK_z},
                                         {"Digit9", XK_9},
                                         {"Numpad0", XK_KP_0},
                                         {"F24", XK_F24},
                                         {"F25", std::nullopt},
                                         {"ArrowUp", XK_Up},
                                         {"NumpadEnter", XK_KP_Enter},
                                         {"NumpadEqual", XK_KP_Equal},
                                         {"MediaPause", XF86XK_AudioPause},
                                         {"AudioVolumeUp", XF86XK_AudioRaiseVolume}})
    EXPECT_EQ(x11_keysym(c.name), c.keysym) << c.name;
}

}  // namespace
}  // namespace sorivane
