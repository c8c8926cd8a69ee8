// The folding of a batch into steps, on the default bindings.
#include "desktop/shortcuts/hotkey_steps.hpp"

#include <gtest/gtest.h>

#include "settings/accelerator.hpp"

namespace sorivane::test {
namespace {

Shortcut shortcut(std::string_view text) { return parse_accelerator(text).value(); }

// These are parsed while the program initialises, before any test body runs.
const Shortcut kIncrease = shortcut("Ctrl+Alt+ArrowUp");
const Shortcut kDecrease = shortcut("Ctrl+Alt+ArrowDown");
const Shortcut kRestore = shortcut("Ctrl+Alt+Digit0");

// The monitor comes before the point here, while HotkeyAction takes the point first, so the two
// are swapped on the way in.
HotkeyAction action(const Shortcut& s, std::optional<std::uint64_t> generation = std::nullopt,
                    std::optional<std::uintptr_t> monitor = std::nullopt,
                    std::optional<PhysPoint> point = std::nullopt) {
  return HotkeyAction{s, generation, point, monitor};
}

TEST(HotkeyFolding, EqualNeighboursMergeAndEverythingElseStaysApart) {
  const auto parsed = validate_bindings(default_bindings()).value();
  const std::optional<std::string> cursor = "@cursor";
  // No default binding uses this combination, so the action is dropped before neighbours are
  // compared and the increases on either side of it still merge into a count of 2.
  const Shortcut unbound = shortcut("Ctrl+Alt+KeyQ");
  struct Case {
    const char* what;
    std::vector<HotkeyAction> batch;
    std::optional<std::string> target;
    std::vector<std::pair<BindingAction, std::uint32_t>> steps;
  };
  using enum BindingAction;
  // Neighbours merge when they have the same action and the same generation, where a plain press
  // without a generation differs from a repeat. So none, 7, 7 gives counts 1 and 2, and 7, 8 gives
  // 1 and 1. With the cursor target the monitor must match too; when no monitor is known,
  // different points keep the actions apart. With another target neither is compared. The order of
  // the batch is kept: increase, decrease, increase stays three steps.
  for (const Case& c : std::vector<Case>{
           {"three increases", {action(kIncrease), action(kIncrease), action(kIncrease)}, {}, {{increase, 3}}},
           {"increase, decrease, increase",
            {action(kIncrease), action(kDecrease), action(kIncrease)},
            {},
            {{increase, 1}, {decrease, 1}, {increase, 1}}},
           {"a dropped action does not split",
            {action(kIncrease), action(unbound), action(kIncrease)},
            {},
            {{increase, 2}}},
           {"a press and its repeat",
            {action(kIncrease), action(kIncrease, 7), action(kIncrease, 7)},
            {},
            {{increase, 1}, {increase, 2}}},
           {"repeats of two generations",
            {action(kIncrease, 7), action(kIncrease, 8)},
            {},
            {{increase, 1}, {increase, 1}}},
           {"two monitors under the cursor",
            {action(kIncrease, {}, 1), action(kIncrease, {}, 2)},
            cursor,
            {{increase, 1}, {increase, 1}}},
           {"one monitor, two points",
            {action(kIncrease, {}, 1, PhysPoint{1, 1}), action(kIncrease, {}, 1, PhysPoint{9, 9})},
            cursor,
            {{increase, 2}}},
           {"no monitor, two points",
            {action(kIncrease, {}, {}, PhysPoint{1, 1}), action(kIncrease, {}, {}, PhysPoint{9, 9})},
            cursor,
            {{increase, 1}, {increase, 1}}},
           {"monitors matter only for the cursor target",
            {action(kIncrease, {}, 1), action(kIncrease, {}, 2)},
            {},
            {{increase, 2}}},
       }) {
    std::vector<std::pair<BindingAction, std::uint32_t>> steps;
    // Only action and count are compared here; the point a merged step carries is checked after
    // the loop.
    for (const HotkeyStep& step : match_hotkey_actions(c.batch, parsed, c.target))
      steps.emplace_back(step.action, step.count);
    EXPECT_EQ(steps, c.steps) << c.what;
  }
  // With no bindings nothing matches, so the result is empty rather than an error.
  EXPECT_TRUE(match_hotkey_actions({action(kIncrease)}, {}, {}).empty());
  const auto merged = match_hotkey_actions(
      {action(kIncrease, {}, 1, PhysPoint{1, 1}), action(kIncrease, {}, 1, PhysPoint{9, 9})}, parsed, cursor);
  EXPECT_EQ(merged.at(0).cursor, (PhysPoint{9, 9})) << "the newest point";
  // An action without a generation adds nothing, and duplicates are kept: 4, none, 4 gives 4, 4.
  EXPECT_EQ(collect_repeat_generations({action(kIncrease, 4), action(kRestore), action(kIncrease, 4)}),
            (std::vector<std::uint64_t>{4, 4}));
}

}  // namespace
}  // namespace sorivane::test
