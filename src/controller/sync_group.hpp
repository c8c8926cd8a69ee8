#pragma once
// A sync group: references to the entries of one monitor list that move together.
#include <cstdint>
#include <string>
#include <vector>

#include "monitors/monitors.hpp"

namespace sorivane {

// Every entry must outlive the group.
using SyncGroup = std::vector<const MonitorEntry*>;

// The entries, in list order, that have a brightness reading and, when `members` is not empty, whose
// stable key is listed.
SyncGroup sync_group_members(const std::vector<MonitorEntry>& list, const std::vector<std::string>& members);

// The brightness reading of each member, in group order.
std::vector<std::uint32_t> current_levels(const SyncGroup& group);

}  // namespace sorivane
