/*
 * Passes wake-ups to a waiting worker through two flags under one mutex. A send sets the pending
 * flag and notifies; a receive clears it, so several sends before one receive count as a single
 * wake-up. Closing is permanent, and the blocking receives let it outrank a waiting wake-up.
 */
#include "controller/osd_signal.hpp"

#include <utility>

namespace sorivane {

bool OsdSignal::try_send() {
  {
    std::lock_guard lock(mutex_);
    if (pending_ || closed_) return false;
    pending_ = true;
  }
  arrived_.notify_one();
  return true;
}

bool OsdSignal::receive() {
  std::unique_lock lock(mutex_);
  arrived_.wait(lock, [&] { return pending_ || closed_; });
  if (closed_) return false;
  pending_ = false;
  return true;
}

bool OsdSignal::receive_until(Clock& clock, Clock::TimePoint deadline) {
  std::unique_lock lock(mutex_);
  while (!pending_ && !closed_ && clock.now() < deadline) clock.wait_until(lock, arrived_, deadline);
  if (closed_) return false;
  pending_ = false;
  return true;
}

void OsdSignal::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  arrived_.notify_all();
}

bool OsdSignal::try_receive() {
  std::lock_guard lock(mutex_);
  // The closed flag is not consulted, so a wake-up sent before close() can still be taken here.
  return std::exchange(pending_, false);
}

bool OsdSignalSlot::fill(std::shared_ptr<OsdSignal> signal) {
  std::lock_guard lock(mutex_);
  if (signal_) return false;
  signal_ = std::move(signal);
  return true;
}

void OsdSignalSlot::try_wake() {
  // Copied out so that the slot's mutex is released before the signal's own is taken.
  std::shared_ptr<OsdSignal> signal;
  {
    std::lock_guard lock(mutex_);
    signal = signal_;
  }
  if (signal) signal->try_send();
}

OsdSignalSlot& osd_signal_slot() {
  static auto* slot = new OsdSignalSlot();  // never destroyed: detached threads may still wake it
  return *slot;
}

}  // namespace sorivane
