#include "controller/item_ids.hpp"

#include "base/message.hpp"

namespace sorivane {

IdCounter& process_id_counter() {
  static auto* counter = new IdCounter();  // never destroyed: detached threads may still make ids
  return *counter;
}

std::string new_item_id(WallClockTime now, IdCounter& counter) {
  // floor, so an instant before 1970 still gives a number instead of failing.
  const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return format_message("{}-{}", static_cast<std::int64_t>(milliseconds), counter.take());
}

}  // namespace sorivane
