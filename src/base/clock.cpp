#include "base/clock.hpp"

#include <algorithm>
#include <thread>

namespace sorivane {
namespace {

class SteadyClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  void sleep_for(Duration duration) override { std::this_thread::sleep_for(duration); }
  void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv, TimePoint deadline) override {
    if (deadline == TimePoint::max()) {
      cv.wait(lock);
    } else {
      cv.wait_until(lock, deadline);
    }
  }
};

// The caller's lock and the clock's own, taken and released as one, so that neither a notifier of the
// caller nor a move of the time can slip between the check and the wait.
class BothLocks {
 public:
  BothLocks(std::unique_lock<std::mutex>& outer, std::unique_lock<std::mutex>& inner) : outer_(outer), inner_(inner) {}
  void lock() {
    outer_.lock();
    inner_.lock();
  }
  void unlock() {
    inner_.unlock();
    outer_.unlock();
  }

 private:
  std::unique_lock<std::mutex>& outer_;
  std::unique_lock<std::mutex>& inner_;
};

}  // namespace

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
  changed_.notify_all();
  changed_.wait(lock, [&] { return now_ >= deadline; });
  --sleepers_;
  changed_.notify_all();
}

void ManualClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv, TimePoint deadline) {
  std::unique_lock own(mutex_);
  if (now_ >= deadline) return;
  waiters_.push_back(&cv);
  ++sleepers_;
  changed_.notify_all();
  BothLocks both(lock, own);
  cv.wait(both);
  waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &cv));
  --sleepers_;
  changed_.notify_all();
}

void ManualClock::advance(Duration duration) {
  std::lock_guard lock(mutex_);
  now_ += duration;
  changed_.notify_all();
  for (auto* waiter : waiters_) waiter->notify_all();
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
