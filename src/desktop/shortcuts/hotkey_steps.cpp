/*
 * Folds a batch of shortcut actions, in order, into steps with counts. Each action is looked up
 * among the parsed bindings, given a place only when the target is the cursor, and compared with
 * the last step alone, so equal actions separated by a different one stay apart.
 */
#include "desktop/shortcuts/hotkey_steps.hpp"

#include <algorithm>
#include <limits>

#include "controller/hotkey_actions.hpp"

namespace sorivane {
namespace {

// Stops at 4294967295, where a plain increment would wrap to 0 and lose the whole run.
std::uint32_t saturating_increment(std::uint32_t count) {
  return count == std::numeric_limits<std::uint32_t>::max() ? count : count + 1;
}

// Both under one monitor (points then do not matter), or neither and at the same point (or none).
bool same_place(const HotkeyStep& step, const std::optional<PhysPoint>& cursor,
                const std::optional<std::uintptr_t>& monitor) {
  if (step.cursor_monitor || monitor) return step.cursor_monitor && monitor && *step.cursor_monitor == *monitor;
  return step.cursor == cursor;
}

}  // namespace

std::vector<HotkeyStep> match_hotkey_actions(const std::vector<HotkeyAction>& batch,
                                             const std::vector<ParsedBinding>& parsed,
                                             const std::optional<std::string>& target) {
  // For any other target both cursor fields stay empty, so place never keeps two steps apart.
  const bool at_cursor = target && *target == kCursorTarget;
  std::vector<HotkeyStep> steps;
  for (const HotkeyAction& action : batch) {
    const auto binding = std::ranges::find_if(parsed, [&](const ParsedBinding& candidate) {
      return candidate.modifiers == action.shortcut.modifiers && candidate.key == action.shortcut.key &&
             candidate.id == action.shortcut.id;
    });
    // A dropped action leaves no gap: matching actions on either side of it can still merge.
    if (binding == parsed.end()) continue;
    HotkeyStep step;
    step.action = binding->action;
    if (at_cursor) {
      step.cursor = action.cursor;
      step.cursor_monitor = action.cursor_monitor;
    }
    // A press has no origin and so never merges with a repeat: one press followed by two repeats
    // of generation 7 gives two steps, with counts 1 and 2.
    if (action.repeat_generation) step.repeat = RepeatOrigin{action.shortcut, *action.repeat_generation};
    if (!steps.empty()) {
      HotkeyStep& last = steps.back();
      if (last.action == step.action && last.repeat == step.repeat &&
          same_place(last, step.cursor, step.cursor_monitor)) {
        // The merged step takes the newest point: three presses at different points under one
        // monitor become one step with count 3 and the third point.
        last.cursor = step.cursor;
        last.cursor_monitor = step.cursor_monitor;
        last.count = saturating_increment(last.count);
        continue;
      }
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

// Collects from the whole batch, including actions that match no binding; order and duplicates are
// kept, and presses add nothing.
std::vector<std::uint64_t> collect_repeat_generations(const std::vector<HotkeyAction>& batch) {
  std::vector<std::uint64_t> generations;
  for (const HotkeyAction& action : batch)
    if (action.repeat_generation) generations.push_back(*action.repeat_generation);
  return generations;
}

}  // namespace sorivane
