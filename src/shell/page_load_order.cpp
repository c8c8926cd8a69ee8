/*
 * Keeps at most one leading page and a queue behind it, and tells the caller which labels to load;
 * it loads nothing itself. A commit empties both, while a removed leader hands the lead to the
 * front of the queue.
 */
#include "shell/page_load_order.hpp"

#include <algorithm>
#include <utility>

namespace sorivane {

bool PageLoadOrder::request(const std::string& label) {
  if (leader_ == label || std::ranges::find(waiting_, label) != waiting_.end()) return false;
  if (leader_) {
    waiting_.push_back(label);
    return false;
  }
  leader_ = label;
  return true;
}

std::vector<std::string> PageLoadOrder::committed(const std::string& label) {
  if (leader_ != label) return {};
  leader_.reset();
  return std::exchange(waiting_, {});
}

void PageLoadOrder::ended(const std::string& label) { forget(label); }

std::optional<std::string> PageLoadOrder::removed(const std::string& label) {
  // With a leading and b, c waiting, removing a returns b and leaves c waiting; removing b returns
  // nothing.
  if (!forget(label) || waiting_.empty()) return std::nullopt;
  leader_ = waiting_.front();
  waiting_.erase(waiting_.begin());
  return leader_;
}

// True when the page led.
bool PageLoadOrder::forget(const std::string& label) {
  std::erase(waiting_, label);
  if (leader_ != label) return false;
  leader_.reset();
  return true;
}

}  // namespace sorivane
