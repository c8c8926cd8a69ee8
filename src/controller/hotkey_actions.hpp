#pragma once
// The arithmetic of a hotkey step, apart from the monitors it touches.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "controller/notices.hpp"
#include "monitors/monitors.hpp"
#include "settings/records.hpp"

namespace sorivane {

// A pointer position in physical screen pixels.
struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

inline constexpr std::string_view kCursorTarget = "@cursor";
inline constexpr std::uint32_t kMostStepsPerAction = 1000;

// The scene a cycle of `count` presses lands on, counted from the active one (or from before the first).
// `scenes` must not be empty.
std::size_t next_scene_position(const std::vector<Scene>& scenes, const std::optional<std::string>& active,
                                std::uint32_t count);

// The first entry whose desktop rectangle holds the point; right and bottom edges lie outside.
const MonitorEntry* monitor_at_point(const std::vector<MonitorEntry>& list, ScreenPoint point);

// The brightness an increase or decrease of `amount` from `level` ends at, within 0 to 100.
std::uint32_t stepped_level(std::uint32_t level, std::uint32_t amount, bool increase);

// A colour restore as a step: its failure, its joined errors, or nothing restored.
Status colour_restore_outcome(Result<RestoreReport> report);

}  // namespace sorivane
