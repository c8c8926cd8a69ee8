/*
 * Compares the live key state with a shortcut, main key first and then each modifier in both
 * directions.
 */
#include "desktop/shortcuts/held_keys.hpp"

#include <algorithm>
#include <array>

namespace sorivane {
namespace {

struct ModifierPair {
  Modifier flag;
  ModifierKey keys;
};

// Tested in this order; the first mismatch ends the test.
constexpr std::array<ModifierPair, 4> kModifiers{{
    {Modifier::ctrl, ModifierKey::ctrl},
    {Modifier::alt, ModifierKey::alt},
    {Modifier::shift, ModifierKey::shift},
    {Modifier::win, ModifierKey::win},
}};

}  // namespace

bool shortcut_still_down(const Shortcut& shortcut, KeyStateSource& keys) {
  const auto main = keys.key_code(shortcut.key.code());
  // A main key without a code on this system counts as released.
  if (!main || !keys.is_down(*main)) return false;
  for (const ModifierPair& modifier : kModifiers) {
    const auto codes = keys.modifier_keys(modifier.keys);
    const bool down = std::ranges::any_of(codes, [&](KeyCode code) { return keys.is_down(code); });
    // Either side's key is enough, but extras count against it: for Ctrl+Up with Shift also held,
    // Shift gives down=true against contains=false, so the answer is false.
    if (down != shortcut.modifiers.contains(modifier.flag)) return false;
  }
  return true;
}

}  // namespace sorivane
