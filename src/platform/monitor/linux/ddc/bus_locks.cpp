/*
 * Commands on one adapter take turns within the process through in_turn, and with other programs
 * through the device's lock. take() claims the turn, then the lock, and sleeps out the previous
 * rest; end_turn() frees the turn and may park the locked device in kept, for the next take, the
 * keeper or the destructor to unlock. mutex_ guards this state but is not held during a rest or
 * while locking a device.
 */
#include "platform/monitor/linux/ddc/bus_locks.hpp"

#include <algorithm>
#include <cerrno>

namespace sorivane {

BusTurn::~BusTurn() { end(Clock::Duration::zero()); }

void BusTurn::end(Clock::Duration rest) {
  // A moved-from turn has no device either, so its destructor does nothing.
  if (!device_) return;  // ended already
  if (rest <= Clock::Duration::zero()) {
    device_->unlock();
    device_.reset();
  }
  locks_->end_turn(bus_, std::move(device_), rest);
}

BusLocks::~BusLocks() {
  for (auto& [number, bus] : buses_) {
    if (bus.kept) bus.kept->unlock();
  }
}

ErrnoResult<BusTurn> BusLocks::take(int bus, std::shared_ptr<I2cBus> device) {
  std::shared_ptr<I2cBus> kept;
  {
    std::unique_lock lock(mutex_);
    Bus& state = buses_[bus];
    while (state.in_turn) clock_.wait_until(lock, changed_, Clock::TimePoint::max());
    if (state.held_elsewhere) return std::unexpected(EWOULDBLOCK);
    state.in_turn = true;
    // Out of the map, the device cannot be unlocked by the keeper in the middle of this command.
    kept = std::move(state.kept);
  }
  if (kept != device) {
    if (kept) {
      wait_for_rest(bus);
      kept->unlock();
      kept.reset();
    }
    if (const auto locked = device->lock(); !locked) {
      // Without this the turn would stay taken and later takes would wait forever.
      fail_turn(bus, locked.error());
      return std::unexpected(locked.error());
    }
  }
  // Only now, under the lock, is the schedule the adapter's last word.
  wait_for_rest(bus);
  return BusTurn(*this, bus, std::move(device));
}

void BusLocks::end_turn(int bus, std::shared_ptr<I2cBus> kept, Clock::Duration rest) {
  const std::lock_guard lock(mutex_);
  Bus& state = buses_[bus];
  state.in_turn = false;
  state.ready_at = std::max(state.ready_at, clock_.now() + rest);
  state.kept = std::move(kept);
  // Wakes waiting takers, and the keeper, which must work out its next due time again.
  changed_.notify_all();
}

void BusLocks::fail_turn(int bus, int error) {
  {
    const std::lock_guard lock(mutex_);
    if (error == EWOULDBLOCK) buses_[bus].held_elsewhere = true;
  }
  end_turn(bus, nullptr, Clock::Duration::zero());
}

void BusLocks::forget_held_locks() {
  const std::lock_guard lock(mutex_);
  for (auto& [number, bus] : buses_) bus.held_elsewhere = false;
}

void BusLocks::wait_for_rest(int bus) {
  Clock::TimePoint ready_at;
  {
    const std::lock_guard lock(mutex_);
    ready_at = buses_[bus].ready_at;
  }
  if (const auto now = clock_.now(); ready_at > now) clock_.sleep_for(ready_at - now);
}

std::optional<Clock::TimePoint> BusLocks::let_go_due() {
  const std::lock_guard lock(mutex_);
  return let_go_due_locked();
}

std::optional<Clock::TimePoint> BusLocks::let_go_due_locked() {
  const auto now = clock_.now();
  std::optional<Clock::TimePoint> next;
  for (auto& [number, bus] : buses_) {
    if (!bus.kept) continue;
    if (bus.ready_at <= now) {
      bus.kept->unlock();
      bus.kept.reset();
    } else {
      next = std::min(next.value_or(bus.ready_at), bus.ready_at);
    }
  }
  return next;
}

void BusLocks::keep(std::stop_token stop) {
  // Before the lock is taken: the callback runs at once when the stop has already been asked for.
  const std::stop_callback wake(stop, [this] {
    // Under the mutex the notification cannot fall between the keeper's stop check and its wait.
    const std::lock_guard lock(mutex_);
    changed_.notify_all();
  });
  // Declared after the callback, so released before the callback's destructor, which may wait for
  // a run that needs mutex_.
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    const auto next = let_go_due_locked();
    clock_.wait_until(lock, changed_, next.value_or(Clock::TimePoint::max()));
  }
}

BusLockKeeper::BusLockKeeper(BusLocks& locks)
    : thread_([&locks](std::stop_token stop) {
        // An exception leaving the thread's function would end the program.
        try {
          locks.keep(std::move(stop));
        } catch (...) {
          // A kept lock is still let go by the next command on its adapter.
        }
      }) {}

}  // namespace sorivane
