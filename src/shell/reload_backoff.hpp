#pragma once
// How long the pages wait before they load again after their page process ended. A tray program runs for
// weeks: a page that ends after it has run a while comes back at once, but one that ends again soon after its
// reload waits, longer each time, so a page that fails at every load neither burns the processor nor floods
// the output, and still comes back by itself once the cause is gone.
#include <chrono>

#include "base/clock.hpp"

namespace sorivane {

class ReloadBackoff {
 public:
  static constexpr std::chrono::seconds kFirstWait{1};
  static constexpr std::chrono::seconds kLongestWait{60};
  // A page that has run this long since its last load counts as having run a while.
  static constexpr std::chrono::seconds kSteadyRun{60};

  // `loaded`: when the pages first loaded.
  explicit ReloadBackoff(Clock::TimePoint loaded) : last_load_(loaded) {}

  // The page process ended at `now`: the wait before the pages load again.
  Clock::Duration ended(Clock::TimePoint now);
  // The pages load again at `now`.
  void reloading(Clock::TimePoint now) { last_load_ = now; }

 private:
  Clock::TimePoint last_load_;
  // Ends that came soon after a load, in a row.
  int quick_ends_ = 0;
};

}  // namespace sorivane
