/*
 * Supplies real time from std::chrono and hand-driven time from a counter guarded by a mutex.
 * ManualClock uses one condition variable for two events, time moving and the sleeper count
 * changing, so every change notifies all waiters and each waiter tests its own predicate again.
 */
#include "base/clock.hpp"

#include <thread>

namespace sorivane {
namespace {

class SteadyClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  void sleep_for(Duration duration) override { std::this_thread::sleep_for(duration); }
  void wait_until(std::condition_variable& signal, std::unique_lock<std::mutex>& lock, TimePoint deadline) override {
    signal.wait_until(lock, deadline);
  }
};

}  // namespace

void Clock::wait_until(std::condition_variable& signal, std::unique_lock<std::mutex>& lock, TimePoint deadline) {
  // Advancing a manual clock does not notify the caller's signal, so a real wait of one
  // millisecond bounds the delay before the caller looks again.
  if (now() < deadline) signal.wait_for(lock, std::chrono::milliseconds(1));
}

Clock& steady_clock_instance() {
  static auto* clock = new SteadyClock();  // never destroyed: detached threads may still sleep on it
  return *clock;
}

Clock::TimePoint ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void ManualClock::sleep_for(Duration duration) {
  std::unique_lock lock(mutex_);
  const TimePoint deadline = now_ + duration;
  ++sleepers_;
  // Wakes wait_for_sleepers, which blocks on the same condition variable.
  changed_.notify_all();
  changed_.wait(lock, [&] { return now_ >= deadline; });
  --sleepers_;
  changed_.notify_all();
}

void ManualClock::advance(Duration duration) {
  std::lock_guard lock(mutex_);
  now_ += duration;
  changed_.notify_all();
}

std::size_t ManualClock::sleepers() const {
  std::lock_guard lock(mutex_);
  return sleepers_;
}

void ManualClock::wait_for_sleepers(std::size_t count) const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return sleepers_ >= count; });
}

}  // namespace sorivane
