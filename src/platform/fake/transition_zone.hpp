#pragma once
// A time zone given as its UTC offset and the instants at which the offset changes, with a clock that only
// moves when told. Tests script daylight-saving transitions with it.
#include <mutex>
#include <vector>

#include "platform/local_time.hpp"

namespace sorivane {

class TransitionZone final : public LocalTimeZone {
 public:
  struct Transition {
    WallClockTime at;
    std::chrono::minutes offset;  // in force from `at` on
  };

  TransitionZone(std::chrono::minutes initial_offset, std::vector<Transition> transitions, WallClockTime now);

  WallClockTime now() const override;
  std::chrono::year_month_day local_date(WallClockTime instant) const override;
  std::vector<WallClockTime> resolve_local(std::chrono::year_month_day date,
                                           std::chrono::minutes time_of_day) const override;

  void set_now(WallClockTime now);
  void advance(std::chrono::system_clock::duration by);
  std::chrono::minutes offset_at(WallClockTime instant) const;

 private:
  std::chrono::minutes initial_offset_;
  std::vector<Transition> transitions_;  // ascending
  mutable std::mutex mutex_;
  WallClockTime now_;
};

}  // namespace sorivane
