#pragma once
// The global-shortcut settings: one accelerator text per action, the brightness step and the target.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "settings/accelerator.hpp"

namespace sorivane {

struct Bindings {
  std::optional<std::string> restore_color;
  std::string increase = "Ctrl+Alt+ArrowUp";
  std::string decrease = "Ctrl+Alt+ArrowDown";
  std::string restore = "Ctrl+Alt+Digit0";
  std::string cycle_scene = "Ctrl+Alt+KeyS";
  std::uint32_t step = 5;
  // Nothing, "@cursor", or the stable key of one monitor; never validated here.
  std::optional<std::string> target;

  bool operator==(const Bindings&) const = default;
};

Bindings default_bindings();

// The action codes the hotkey machinery passes on, numbered in the field order of Bindings.
enum class BindingAction : std::uint32_t {
  restore_color = 0,
  increase = 1,
  decrease = 2,
  restore = 3,
  cycle_scene = 4
};

struct ParsedBinding {
  BindingAction action = BindingAction::increase;
  ModifierSet modifiers;
  Key key;
  std::uint32_t id = 0;

  bool operator==(const ParsedBinding&) const = default;
};

inline constexpr std::string_view kStepOutOfRangeText = "快捷鍵步進必須介於 1 到 20%";
inline constexpr std::string_view kInvalidShortcutTemplate = "無效的快捷鍵 {}：{}";
inline constexpr std::string_view kShortcutNeedsModifierText = "快捷鍵至少須包含 Ctrl、Alt 或 Win，避免攔截一般輸入";
inline constexpr std::string_view kShortcutCollisionText = "不同動作不能使用相同快捷鍵";

// The step, then increase, decrease, restore, cycle_scene and (when set) restore_color; the first failure
// is the result. Otherwise four or five parsed bindings in that order.
Result<std::vector<ParsedBinding>> validate_bindings(const Bindings& bindings);

// Parses one accelerator and claims its shortcut id in `seen_ids`.
Result<ParsedBinding> validate_shortcut(BindingAction action, std::string_view text, std::set<std::uint32_t>& seen_ids);

}  // namespace sorivane
