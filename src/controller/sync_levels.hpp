#pragma once
// The new level of every member of a sync group, from their current levels (each 0 to 100).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "settings/records.hpp"

namespace sorivane {

// Absolute: every member gets min(percent, 100). Relative: the reference member moves to min(percent, 100)
// and the others by the same amount, except that the whole group stops where a member would leave 0..100.
// `reference` must be an index into `levels`.
std::vector<std::uint32_t> sync_targets(const std::vector<std::uint32_t>& levels, std::size_t reference,
                                        std::uint32_t percent, SyncMode mode);

}  // namespace sorivane
