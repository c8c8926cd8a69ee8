/*
 * Counts the state locks held by each thread; being thread-local, the count needs no lock of its
 * own.
 */
#include "controller/state_lock.hpp"

namespace sorivane {
namespace {
thread_local int held_state_locks = 0;
}  // namespace

bool state_lock_held_by_this_thread() { return held_state_locks > 0; }

namespace detail {
void note_state_lock_taken() { ++held_state_locks; }
void note_state_lock_released() { --held_state_locks; }
}  // namespace detail

}  // namespace sorivane
