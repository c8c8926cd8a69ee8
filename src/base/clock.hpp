#pragma once
// All waiting and deadlines go through a Clock so tests drive time by hand instead of sleeping.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace sorivane {

class Clock {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  virtual void sleep_for(Duration duration) = 0;
  // Blocks on `cv`, whose notifiers hold `lock`'s mutex, until it is notified or this clock reaches
  // `deadline`. It may also return early, so callers loop on their own condition.
  virtual void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv, TimePoint deadline) = 0;
};

// The monotonic clock of the process; lives for the whole run.
Clock& steady_clock_instance();

// A clock that moves only when told; sleepers wake once the time has been advanced past their deadline.
class ManualClock final : public Clock {
 public:
  TimePoint now() const override;
  void sleep_for(Duration duration) override;
  void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv, TimePoint deadline) override;

  void advance(Duration duration);
  // Threads blocked in sleep_for or wait_until right now; lets a test wait until a worker is parked.
  std::size_t sleepers() const;
  // Blocks until at least `count` threads sleep; never uses wall-clock time.
  void wait_for_sleepers(std::size_t count) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  TimePoint now_{};
  std::size_t sleepers_ = 0;
  // The condition variables of the threads in wait_until, notified whenever time moves.
  std::vector<std::condition_variable_any*> waiters_;
};

}  // namespace sorivane
