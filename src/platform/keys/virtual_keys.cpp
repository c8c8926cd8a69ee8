/*
 * Translates key names to virtual-key codes: names in a numbered or lettered run are computed from
 * the run's first code, the others are found by a linear search of a table. VirtualKeyState puts
 * the result in the wider KeyCode type and hands out the modifier lists; all tables are constant,
 * so lookups need no lock.
 */
#include "platform/keys/virtual_keys.hpp"

#include <array>

#include "platform/keys/key_family.hpp"

namespace sorivane {
namespace {

struct NamedKey {
  std::string_view name;
  std::uint8_t code;
};

// Three codes serve two names each, as the service registers them: NumpadEnter is Enter's 0x0D,
// MediaPause is Pause's 0x13, and NumpadEqual is 0x45, the code of the E key.
constexpr auto kNamedKeys = std::to_array<NamedKey>({
    {"Backquote", 0xC0},
    {"Backslash", 0xDC},
    {"BracketLeft", 0xDB},
    {"BracketRight", 0xDD},
    {"Comma", 0xBC},
    {"Equal", 0xBB},
    {"Minus", 0xBD},
    {"Period", 0xBE},
    {"Quote", 0xDE},
    {"Semicolon", 0xBA},
    {"Slash", 0xBF},
    {"Backspace", 0x08},
    {"CapsLock", 0x14},
    {"Enter", 0x0D},
    {"Space", 0x20},
    {"Tab", 0x09},
    {"Delete", 0x2E},
    {"End", 0x23},
    {"Home", 0x24},
    {"Insert", 0x2D},
    {"PageDown", 0x22},
    {"PageUp", 0x21},
    {"ArrowDown", 0x28},
    {"ArrowLeft", 0x25},
    {"ArrowRight", 0x27},
    {"ArrowUp", 0x26},
    {"NumLock", 0x90},
    {"NumpadAdd", 0x6B},
    {"NumpadDecimal", 0x6E},
    {"NumpadDivide", 0x6F},
    {"NumpadEnter", 0x0D},
    {"NumpadEqual", 0x45},
    {"NumpadMultiply", 0x6A},
    {"NumpadSubtract", 0x6D},
    {"Escape", 0x1B},
    {"PrintScreen", 0x2C},
    {"ScrollLock", 0x91},
    {"Pause", 0x13},
    {"MediaPause", 0x13},
    {"MediaPlay", 0xFA},
    {"MediaPlayPause", 0xB3},
    {"MediaStop", 0xB2},
    {"MediaTrackNext", 0xB0},
    {"MediaTrackPrevious", 0xB1},
    {"AudioVolumeDown", 0xAE},
    {"AudioVolumeMute", 0xAD},
    {"AudioVolumeUp", 0xAF},
});
// Adding or removing a name must change this count as well, or the build stops.
static_assert(kNamedKeys.size() == 47);

// A member's code is the first code plus its distance from the first member: "F13" is 0x70 + 12 =
// 0x7C, while "F25" is past the last and gets no code.
constexpr auto kFamilies = std::to_array<KeyFamily<std::uint8_t>>({
    {"Key", true, 'A', 'Z', 0x41},
    {"Digit", false, 0, 9, 0x30},
    {"Numpad", false, 0, 9, 0x60},
    {"F", false, 1, 24, 0x70},
});

// Ctrl, Alt and Shift each have one code that covers both sides; the Windows key has none, so its
// left and right codes are both listed. kModifierKeys keeps spans into these arrays, so they need
// static lifetime.
constexpr std::array<KeyCode, 1> kCtrl{0x11};
constexpr std::array<KeyCode, 1> kAlt{0x12};
constexpr std::array<KeyCode, 1> kShift{0x10};
constexpr std::array<KeyCode, 2> kWin{0x5B, 0x5C};
constexpr ModifierKeyCodes kModifierKeys{kCtrl, kAlt, kShift, kWin};

}  // namespace

std::optional<std::uint8_t> windows_virtual_key(std::string_view name) {
  // A family prefix alone does not decide: "NumpadAdd" starts like "Numpad7", but "Add" is no
  // number, so it falls through to the table.
  if (auto code = key_family_code(kFamilies, name)) return code;
  for (const NamedKey& key : kNamedKeys)
    if (key.name == name) return key.code;
  return std::nullopt;
}

std::optional<KeyCode> VirtualKeyState::key_code(std::string_view name) const {
  if (auto code = windows_virtual_key(name)) return *code;
  return std::nullopt;
}

std::span<const KeyCode> VirtualKeyState::modifier_keys(ModifierKey modifier) const {
  return kModifierKeys.of(modifier);
}

}  // namespace sorivane
