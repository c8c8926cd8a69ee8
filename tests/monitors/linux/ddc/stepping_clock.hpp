#pragma once
// A clock whose sleeps pass at once, so the waits can be counted without waiting.
#include <algorithm>
#include <chrono>

#include "base/clock.hpp"

namespace sorivane {

class SteppingClock final : public Clock {
 public:
  TimePoint now() const override { return now_; }
  void sleep_for(Duration duration) override { now_ += duration; }
  void wait_until(std::unique_lock<std::mutex>&, std::condition_variable_any&, TimePoint deadline) override {
    now_ = std::max(now_, deadline);
  }
  long long ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now_.time_since_epoch()).count();
  }
  static TimePoint at(long long ms) { return TimePoint(std::chrono::milliseconds(ms)); }

 private:
  TimePoint now_{};
};

}  // namespace sorivane
