#pragma once
// A batch of shortcut presses and repeats folded into the steps the worker runs: each action matched to its
// binding, runs of equal neighbours merged into one step with a count. Pure functions of their input.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/bindings.hpp"
#include "shell/geometry.hpp"
#include "shell/shortcut_service.hpp"

namespace sorivane {

// A hold-repeat's origin: the shortcut and the generation of the press that armed it.
struct RepeatOrigin {
  Shortcut shortcut;
  std::uint64_t generation = 0;
  bool operator==(const RepeatOrigin&) const = default;
};

struct HotkeyAction {
  Shortcut shortcut;
  // Nothing for a key press; the arming press's generation for a hold-repeat.
  std::optional<std::uint64_t> repeat_generation;
  std::optional<PhysPoint> cursor;
  std::optional<std::uintptr_t> cursor_monitor;
};

struct HotkeyStep {
  BindingAction action = BindingAction::increase;
  std::uint32_t count = 1;  // saturates
  std::optional<PhysPoint> cursor;
  std::optional<std::uintptr_t> cursor_monitor;
  std::optional<RepeatOrigin> repeat;
  bool operator==(const HotkeyStep&) const = default;
};

// The batch folded into steps: unmatched actions dropped, equal neighbours (same action, place and
// repeat) merged into one step with a count.
std::vector<HotkeyStep> match_hotkey_actions(const std::vector<HotkeyAction>& batch,
                                             const std::vector<ParsedBinding>& parsed,
                                             const std::optional<std::string>& target);
std::vector<std::uint64_t> collect_repeat_generations(const std::vector<HotkeyAction>& batch);

}  // namespace sorivane
