#pragma once
// All waiting and deadlines go through a Clock so tests drive time by hand instead of sleeping.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace sorivane {

class Clock {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  virtual void sleep_for(Duration duration) = 0;
  // Waits on `signal` (whose mutex `lock` holds) until notified or `deadline`. May return early, so the
  // caller re-checks its condition; the default re-reads now() after short real waits.
  virtual void wait_until(std::condition_variable& signal, std::unique_lock<std::mutex>& lock, TimePoint deadline);
};

// The monotonic clock of the process; lives for the whole run.
Clock& steady_clock_instance();

// A clock that moves only when told; sleepers wake once the time has been advanced past their deadline.
class ManualClock final : public Clock {
 public:
  TimePoint now() const override;
  void sleep_for(Duration duration) override;

  void advance(Duration duration);
  // Threads blocked in sleep_for right now; lets a test wait until a worker is parked.
  std::size_t sleepers() const;
  // Blocks until at least `count` threads sleep; never uses wall-clock time.
  void wait_for_sleepers(std::size_t count) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  TimePoint now_{};
  std::size_t sleepers_ = 0;
};

}  // namespace sorivane
