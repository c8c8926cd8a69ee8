/*
 * Parses shortcut texts into a modifier set, a main key and a numeric id. parse_accelerator splits
 * at "+", tries each trimmed piece as a modifier and then as a key, and stops at the first error.
 * A Key is merely an index into kKeyCodes, so the table's order determines both the
 * single-character lookup and the ids. A text without "+" takes a separate route that knows no
 * modifiers.
 */
#include "settings/accelerator.hpp"

#include <array>
#include <vector>

#include "base/message.hpp"
#include "base/text.hpp"

namespace sorivane {
namespace {

// Exactly the keys the global-shortcut service can register, each polled by the held-key test.
constexpr auto kKeyCodes = std::to_array<std::string_view>({
    // Letters and digits first: a single character names one of these.
    "KeyA",
    "KeyB",
    "KeyC",
    "KeyD",
    "KeyE",
    "KeyF",
    "KeyG",
    "KeyH",
    "KeyI",
    "KeyJ",
    "KeyK",
    "KeyL",
    "KeyM",
    "KeyN",
    "KeyO",
    "KeyP",
    "KeyQ",
    "KeyR",
    "KeyS",
    "KeyT",
    "KeyU",
    "KeyV",
    "KeyW",
    "KeyX",
    "KeyY",
    "KeyZ",
    "Digit0",
    "Digit1",
    "Digit2",
    "Digit3",
    "Digit4",
    "Digit5",
    "Digit6",
    "Digit7",
    "Digit8",
    "Digit9",
    "F1",
    "F2",
    "F3",
    "F4",
    "F5",
    "F6",
    "F7",
    "F8",
    "F9",
    "F10",
    "F11",
    "F12",
    "F13",
    "F14",
    "F15",
    "F16",
    "F17",
    "F18",
    "F19",
    "F20",
    "F21",
    "F22",
    "F23",
    "F24",
    "ArrowUp",
    "ArrowDown",
    "ArrowLeft",
    "ArrowRight",
    "Numpad0",
    "Numpad1",
    "Numpad2",
    "Numpad3",
    "Numpad4",
    "Numpad5",
    "Numpad6",
    "Numpad7",
    "Numpad8",
    "Numpad9",
    "NumpadAdd",
    "NumpadSubtract",
    "NumpadMultiply",
    "NumpadDivide",
    "NumpadDecimal",
    "NumpadEnter",
    "NumpadEqual",
    "Space",
    "Enter",
    "Escape",
    "Backspace",
    "Tab",
    "Delete",
    "Insert",
    "Home",
    "End",
    "PageUp",
    "PageDown",
    "CapsLock",
    "NumLock",
    "ScrollLock",
    "PrintScreen",
    "Pause",
    "Backquote",
    "Minus",
    "Equal",
    "BracketLeft",
    "BracketRight",
    "Backslash",
    "Semicolon",
    "Quote",
    "Comma",
    "Period",
    "Slash",
    "AudioVolumeUp",
    "AudioVolumeDown",
    "AudioVolumeMute",
    "MediaPlayPause",
    "MediaStop",
    "MediaTrackNext",
    "MediaTrackPrevious",
    "MediaPause",
    "MediaPlay",
});

// Catches an entry added or lost by accident; it does not notice a changed order.
static_assert(kKeyCodes.size() == 117);

// Table positions of KeyA and Digit0. They must follow any change in the table, because single
// characters are mapped by adding an offset to them.
constexpr std::size_t kFirstLetter = 0;
constexpr std::size_t kFirstDigit = 26;

// Names are stored in upper case, and lookups must pass an upper-case piece.
struct ModifierName {
  std::string_view upper_name;
  Modifier modifier;
};

// "Win" itself is deliberately not a name: the logo key is written Super, Cmd or Command.
constexpr auto kModifierNames = std::to_array<ModifierName>({
    {"ALT", Modifier::alt},
    {"OPTION", Modifier::alt},
    {"CTRL", Modifier::ctrl},
    {"CONTROL", Modifier::ctrl},
    {"CMDORCTRL", Modifier::ctrl},
    {"CMDORCONTROL", Modifier::ctrl},
    {"COMMANDORCTRL", Modifier::ctrl},
    {"COMMANDORCONTROL", Modifier::ctrl},
    {"SHIFT", Modifier::shift},
    {"SUPER", Modifier::win},
    {"CMD", Modifier::win},
    {"COMMAND", Modifier::win},
});

std::optional<Modifier> find_modifier(std::string_view upper_piece) {
  for (const ModifierName& entry : kModifierNames)
    if (entry.upper_name == upper_piece) return entry.modifier;
  return std::nullopt;
}

// Changes ASCII letters only, whatever the locale, so the bytes of other UTF-8 characters stay as
// they are.
char ascii_upper_char(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_upper_char(a[i]) != ascii_upper_char(b[i])) return false;
  return true;
}

// Maps a letter or digit by arithmetic instead of a search: "s" becomes 0 + 18, the index of KeyS,
// and "7" becomes 26 + 7 = 33, the index of Digit7. Other single characters, such as ",", name no
// key.
std::optional<Key> single_character_key(std::string_view name) {
  if (name.size() != 1) return std::nullopt;
  const char c = ascii_upper_char(name.front());
  if (c >= 'A' && c <= 'Z') return Key{static_cast<std::uint16_t>(kFirstLetter + (c - 'A'))};
  if (c >= '0' && c <= '9') return Key{static_cast<std::uint16_t>(kFirstDigit + (c - '0'))};
  return std::nullopt;
}

// Keeps empty pieces so that the parser can reject them: "Ctrl++K" gives "Ctrl", "" and "K", and a
// trailing "+" gives a final empty piece. The result has at least one piece, and the views point
// into the caller's text.
std::vector<std::string_view> split_at_plus(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t plus = text.find('+', start);
    pieces.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) return pieces;
    start = plus + 1;
  }
}

std::string empty_token_error(std::string_view text) {
  return format_message("Found empty token while parsing hotkey: {}", text);
}

std::string format_error(std::string_view text) {
  return format_message(
      "Invalid hotkey format: \"{}\", an hotkey should have the modifiers first and only one main key, for "
      "example: \"Shift + Alt + K\"",
      text);
}

std::string unknown_key_error(std::string_view piece) { return format_message("Unknown key \"{}\" in hotkey", piece); }

}  // namespace

std::span<const std::string_view> all_key_codes() { return kKeyCodes; }

// An index beyond the table gives an empty view instead of reading out of bounds.
std::string_view Key::code() const { return index < kKeyCodes.size() ? kKeyCodes[index] : std::string_view(); }

// The short form is tried first, so "f" means KeyF while "F1" goes on to the table search. An
// empty name matches nothing.
std::optional<Key> find_key(std::string_view name) {
  if (auto key = single_character_key(name)) return key;
  for (std::size_t i = 0; i < kKeyCodes.size(); ++i)
    if (equal_ignoring_ascii_case(kKeyCodes[i], name)) return Key{static_cast<std::uint16_t>(i)};
  return std::nullopt;
}

// Modifier bits sit above the 16-bit key index, so the two cannot overlap. Ctrl+Alt+ArrowUp has
// bits 2 | 1 = 3 and index 60, giving 3 * 65536 + 60 = 196668. Reordering the key table changes
// the ids.
std::uint32_t shortcut_id(ModifierSet modifiers, Key key) { return modifiers.bits << 16 | key.index; }

namespace {

// Since modifiers are not looked up here, "Ctrl" alone fails as an unknown key rather than as a
// format error.
Result<Accelerator> accelerator_of_key_alone(std::string_view name) {
  const std::optional<Key> key = find_key(name);
  if (!key) return fail(unknown_key_error(name));
  return Accelerator{ModifierSet{}, *key, shortcut_id(ModifierSet{}, *key)};
}

}  // namespace

// The pieces are read left to right and the first faulty one decides the failure.
Result<Accelerator> parse_accelerator(std::string_view text) {
  const std::vector<std::string_view> pieces = split_at_plus(text);
  // A text without "+" is a main key alone, named exactly as written: untrimmed, and even when it is empty
  // or spells a modifier name.
  if (pieces.size() == 1) return accelerator_of_key_alone(text);
  ModifierSet modifiers;
  std::optional<Key> key;
  for (std::string_view raw : pieces) {
    // Blanks around a piece are allowed once there is a "+", as in "Shift + Alt + K".
    const std::string_view piece = trim_white_space(raw);
    if (piece.empty()) return fail(empty_token_error(text));
    if (const auto modifier = find_modifier(ascii_upper(piece))) {
      // A modifier after the main key is refused, so "K+Ctrl" is a format error.
      if (key) return fail(format_error(text));
      // Repeating a modifier sets the same bit again, so "Ctrl+Control+K" equals "Ctrl+K".
      modifiers.insert(*modifier);
      continue;
    }
    // Checked before the lookup, so a second key gives the format error even when its name is
    // unknown.
    if (key) return fail(format_error(text));
    key = find_key(piece);
    if (!key) return fail(unknown_key_error(piece));
  }
  // Reached when the pieces were all modifiers, as in "Ctrl+Shift".
  if (!key) return fail(format_error(text));
  return Accelerator{modifiers, *key, shortcut_id(modifiers, *key)};
}

}  // namespace sorivane
