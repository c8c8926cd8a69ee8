#pragma once
// The accelerator texts of global shortcuts: modifier names and a KeyboardEvent code value joined by "+",
// such as "Ctrl+Alt+ArrowUp".
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/result.hpp"

namespace sorivane {

enum class Modifier : std::uint32_t { alt = 1, ctrl = 2, shift = 4, win = 8 };

struct ModifierSet {
  std::uint32_t bits = 0;

  bool contains(Modifier m) const { return (bits & static_cast<std::uint32_t>(m)) != 0; }
  void insert(Modifier m) { bits |= static_cast<std::uint32_t>(m); }
  bool operator==(const ModifierSet&) const = default;
};

// A main key, named by its KeyboardEvent code value ("KeyS", "Digit0", "ArrowUp", "F9", ...).
struct Key {
  std::uint16_t index = 0;

  // The code value, e.g. "ArrowUp".
  std::string_view code() const;
  bool operator==(const Key&) const = default;
};

// Every key name the parser knows, which is every key the shortcut service can register.
std::span<const std::string_view> all_key_codes();

// The key whose code value is `name`, in any letter case; a single letter or digit names KeyX or DigitN.
std::optional<Key> find_key(std::string_view name);

struct Accelerator {
  ModifierSet modifiers;
  Key key;
  // Equal for two accelerators exactly when their modifiers and key are equal.
  std::uint32_t id = 0;

  bool operator==(const Accelerator&) const = default;
};

std::uint32_t shortcut_id(ModifierSet modifiers, Key key);

// Parses the text; a failure is the parser's own English text, which names the whole text or the piece.
Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace sorivane
