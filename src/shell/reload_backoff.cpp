#include "shell/reload_backoff.hpp"

#include <algorithm>

namespace sorivane {

Clock::Duration ReloadBackoff::ended(Clock::TimePoint now) {
  if (now - last_load_ >= kSteadyRun) {
    quick_ends_ = 0;
    return Clock::Duration::zero();
  }
  // Past the longest wait the doubling has nothing left to add; the count stops there.
  constexpr int kMostDoublings = 6;
  quick_ends_ = std::min(quick_ends_ + 1, kMostDoublings + 1);
  return std::min<Clock::Duration>(kFirstWait * (1 << (quick_ends_ - 1)), kLongestWait);
}

}  // namespace sorivane
