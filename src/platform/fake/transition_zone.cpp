/*
 * Answers local-time questions from a list of offset changes, in both directions: an instant to
 * its date, and a date with a time of day to its instants. Only the clock changes after
 * construction, so its accessors take the mutex while the conversions run without it.
 */
#include "platform/fake/transition_zone.hpp"

#include <algorithm>

namespace sorivane {

using namespace std::chrono;

TransitionZone::TransitionZone(minutes initial_offset, std::vector<Transition> transitions, WallClockTime now)
    : initial_offset_(initial_offset), transitions_(std::move(transitions)), now_(now) {
  // offset_at stops at the first later transition, so the list must be ascending whatever order
  // the caller gave.
  std::ranges::sort(transitions_, {}, &Transition::at);
}

WallClockTime TransitionZone::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void TransitionZone::set_now(WallClockTime now) {
  std::lock_guard lock(mutex_);
  now_ = now;
}

void TransitionZone::advance(system_clock::duration by) {
  std::lock_guard lock(mutex_);
  now_ += by;
}

minutes TransitionZone::offset_at(WallClockTime instant) const {
  minutes offset = initial_offset_;
  for (const Transition& transition : transitions_) {
    if (transition.at > instant) break;
    offset = transition.offset;
  }
  return offset;
}

year_month_day TransitionZone::local_date(WallClockTime instant) const {
  return year_month_day{floor<days>(instant + offset_at(instant))};
}

std::vector<WallClockTime> TransitionZone::resolve_local(year_month_day date, minutes time_of_day) const {
  // A local time is the instant local - offset for every offset that is in force at that very instant.
  std::vector<minutes> offsets{initial_offset_};
  for (const Transition& transition : transitions_) offsets.push_back(transition.offset);
  const WallClockTime local{sys_days{date}.time_since_epoch() + time_of_day};
  std::vector<WallClockTime> instants;
  for (const minutes offset : offsets) {
    const WallClockTime candidate = local - offset;
    // With +60 becoming +120 at 01:00 UTC, local 02:30 gives 01:30 and 00:30 UTC; neither has the
    // offset that produced it, so a skipped time yields nothing.
    if (offset_at(candidate) == offset) instants.push_back(candidate);
  }
  std::ranges::sort(instants);
  // An offset that comes back in a later transition produces the same instant twice.
  instants.erase(std::unique(instants.begin(), instants.end()), instants.end());
  return instants;
}

}  // namespace sorivane
