/*
 * Picks the members of a group as pointers into the monitor list, then reads their levels. Both
 * steps keep the order, so an index into the group also fits the levels.
 */
#include "controller/sync_group.hpp"

#include "controller/monitor_lookup.hpp"

namespace sorivane {

SyncGroup sync_group_members(const std::vector<MonitorEntry>& list, const std::vector<std::string>& members) {
  SyncGroup group;
  for (const MonitorEntry& entry : list) {
    if (entry.brightness && (members.empty() || key_listed(entry, members))) group.push_back(&entry);
  }
  return group;
}

std::vector<std::uint32_t> current_levels(const SyncGroup& group) {
  std::vector<std::uint32_t> levels;
  levels.reserve(group.size());
  // sync_group_members admits only entries with a reading; the 0 matters just for a group built
  // another way.
  for (const MonitorEntry* member : group) levels.push_back(member->brightness.value_or(0));
  return levels;
}

}  // namespace sorivane
