/*
 * Turns stored shortcut settings into the checked list of bindings. validate_bindings tests the
 * step, lines up the accelerators in a fixed order and hands each to validate_shortcut, which
 * parses it, demands a modifier and claims its id in a set shared by the whole run. The first
 * failure ends the run, so the result is a complete list or one error text.
 */
#include "settings/bindings.hpp"

#include <utility>

#include "base/message.hpp"

namespace sorivane {

Bindings default_bindings() { return Bindings{}; }

Result<ParsedBinding> validate_shortcut(BindingAction action, std::string_view text,
                                        std::set<std::uint32_t>& seen_ids) {
  const auto parsed = parse_accelerator(text);
  if (!parsed) return fail(format_message(kInvalidShortcutTemplate, text, parsed.error()));
  const ModifierSet modifiers = parsed->modifiers;
  // Shift alone would swallow ordinary typing.
  if (!modifiers.contains(Modifier::ctrl) && !modifiers.contains(Modifier::alt) && !modifiers.contains(Modifier::win))
    return fail(std::string(kShortcutNeedsModifierText));
  // insert reports false for an id already in the set, so of two equal shortcuts the later
  // candidate is refused.
  if (!seen_ids.insert(parsed->id).second) return fail(std::string(kShortcutCollisionText));
  return ParsedBinding{action, modifiers, parsed->key, parsed->id};
}

Result<std::vector<ParsedBinding>> validate_bindings(const Bindings& bindings) {
  if (bindings.step < 1 || bindings.step > 20) return fail(std::string(kStepOutOfRangeText));
  std::vector<std::pair<BindingAction, const std::string*>> candidates = {
      {BindingAction::increase, &bindings.increase},
      {BindingAction::decrease, &bindings.decrease},
      {BindingAction::restore, &bindings.restore},
      {BindingAction::cycle_scene, &bindings.cycle_scene},
  };
  // An unset restore_color adds no candidate and so takes no part in the collision check.
  if (bindings.restore_color) candidates.emplace_back(BindingAction::restore_color, &*bindings.restore_color);

  std::set<std::uint32_t> seen_ids;
  std::vector<ParsedBinding> parsed;
  for (const auto& [action, text] : candidates) {
    auto binding = validate_shortcut(action, *text, seen_ids);
    if (!binding) return fail(std::move(binding.error()));
    parsed.push_back(*binding);
  }
  return parsed;
}

}  // namespace sorivane
