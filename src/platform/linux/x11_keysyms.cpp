#include "platform/linux/x11_keysyms.hpp"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <array>

#include "platform/keys/key_family.hpp"

namespace sorivane {
namespace {

struct NamedKeysym {
  std::string_view name;
  unsigned long keysym;
};

// Unlike the Windows table every name has a key of its own here: the keypad's Enter and equal keys are
// grabbed as themselves. The media keys are the XF86 ones; play and play/pause share the one play key.
constexpr auto kNamedKeysyms = std::to_array<NamedKeysym>({
    {"Backquote", XK_grave},
    {"Backslash", XK_backslash},
    {"BracketLeft", XK_bracketleft},
    {"BracketRight", XK_bracketright},
    {"Comma", XK_comma},
    {"Equal", XK_equal},
    {"Minus", XK_minus},
    {"Period", XK_period},
    {"Quote", XK_apostrophe},
    {"Semicolon", XK_semicolon},
    {"Slash", XK_slash},
    {"Backspace", XK_BackSpace},
    {"CapsLock", XK_Caps_Lock},
    {"Enter", XK_Return},
    {"Space", XK_space},
    {"Tab", XK_Tab},
    {"Delete", XK_Delete},
    {"End", XK_End},
    {"Home", XK_Home},
    {"Insert", XK_Insert},
    {"PageDown", XK_Page_Down},
    {"PageUp", XK_Page_Up},
    {"ArrowDown", XK_Down},
    {"ArrowLeft", XK_Left},
    {"ArrowRight", XK_Right},
    {"ArrowUp", XK_Up},
    {"NumLock", XK_Num_Lock},
    {"NumpadAdd", XK_KP_Add},
    {"NumpadDecimal", XK_KP_Decimal},
    {"NumpadDivide", XK_KP_Divide},
    {"NumpadEnter", XK_KP_Enter},
    {"NumpadEqual", XK_KP_Equal},
    {"NumpadMultiply", XK_KP_Multiply},
    {"NumpadSubtract", XK_KP_Subtract},
    {"Escape", XK_Escape},
    {"PrintScreen", XK_Print},
    {"ScrollLock", XK_Scroll_Lock},
    {"Pause", XK_Pause},
    {"MediaPause", XF86XK_AudioPause},
    {"MediaPlay", XF86XK_AudioPlay},
    {"MediaPlayPause", XF86XK_AudioPlay},
    {"MediaStop", XF86XK_AudioStop},
    {"MediaTrackNext", XF86XK_AudioNext},
    {"MediaTrackPrevious", XF86XK_AudioPrev},
    {"AudioVolumeDown", XF86XK_AudioLowerVolume},
    {"AudioVolumeMute", XF86XK_AudioMute},
    {"AudioVolumeUp", XF86XK_AudioRaiseVolume},
});
static_assert(kNamedKeysyms.size() == 47);

// Letters are grabbed by their lower-case keysym, the one the unshifted key reports.
constexpr auto kFamilies = std::to_array<KeyFamily<unsigned long>>({
    {"Key", true, 'A', 'Z', XK_a},
    {"Digit", false, 0, 9, XK_0},
    {"Numpad", false, 0, 9, XK_KP_0},
    {"F", false, 1, 24, XK_F1},
});

}  // namespace

std::optional<unsigned long> x11_keysym(std::string_view name) {
  if (auto keysym = key_family_code(kFamilies, name)) return keysym;
  for (const NamedKeysym& key : kNamedKeysyms)
    if (key.name == name) return key.keysym;
  return std::nullopt;
}

}  // namespace sorivane
