#pragma once
// Identifiers of new scenes and schedules: the UTC time in milliseconds and a counter that two
// identifiers made in the same millisecond never share.
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/local_time.hpp"

namespace sorivane {

class IdCounter {
 public:
  // The current value, raised by one in the same step.
  std::uint64_t take() { return next_.fetch_add(1, std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> next_{0};
};

// The one counter of the process, shared by scenes and schedules and never saved.
IdCounter& process_id_counter();

// "{milliseconds}-{counter}".
std::string new_item_id(WallClockTime now, IdCounter& counter);

}  // namespace sorivane
