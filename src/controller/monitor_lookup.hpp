#pragma once
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "monitors/monitors.hpp"

namespace sorivane {

// The entry with that monitor id, or null; points into `list`.
inline const MonitorEntry* find_monitor(const std::vector<MonitorEntry>& list, std::string_view id) {
  const auto found = std::find_if(list.begin(), list.end(), [&](const MonitorEntry& entry) { return entry.id == id; });
  return found == list.end() ? nullptr : &*found;
}

// The first scene or schedule with that id, or null; ids are compared byte for byte.
template <class Items>
auto find_by_id(Items& items, std::string_view id) -> decltype(&items.front()) {
  const auto found = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.id == id; });
  return found == items.end() ? nullptr : &*found;
}

inline bool key_listed(const MonitorEntry& entry, const std::vector<std::string>& keys) {
  const auto& key = entry.details.persistent_id;
  return key && std::find(keys.begin(), keys.end(), *key) != keys.end();
}

}  // namespace sorivane
