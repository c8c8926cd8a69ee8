#pragma once
// The controller's state behind one poison-aware lock. The guard also marks the calling thread as a
// holder, so the monitor layer's doubles can check that no DDC/CI or display call runs under it.
#include <utility>

#include "base/poison_mutex.hpp"
#include "base/result.hpp"

namespace sorivane {

// True while this thread holds a controller state lock.
bool state_lock_held_by_this_thread();

namespace detail {
void note_state_lock_taken();
void note_state_lock_released();
}  // namespace detail

template <class State>
class StateAccess {
 public:
  StateAccess(PoisonGuard guard, State& state) : guard_(std::move(guard)), state_(&state) {
    detail::note_state_lock_taken();
  }
  StateAccess(StateAccess&& other) noexcept
      : guard_(std::move(other.guard_)), state_(std::exchange(other.state_, nullptr)) {}
  StateAccess& operator=(StateAccess&&) = delete;
  ~StateAccess() {
    if (state_) detail::note_state_lock_released();
  }

  State* operator->() const { return state_; }
  State& operator*() const { return *state_; }

 private:
  PoisonGuard guard_;
  State* state_;
};

template <class State>
class StateLock {
 public:
  explicit StateLock(State state) : state_(std::move(state)) {}

  // Waits for the lock; the poisoned-lock text when a holder failed.
  Result<StateAccess<State>> lock() {
    auto guard = mutex_.lock();
    if (!guard) return fail(guard.error());
    return StateAccess<State>(std::move(*guard), state_);
  }

 private:
  PoisonMutex mutex_;
  State state_;
};

}  // namespace sorivane
