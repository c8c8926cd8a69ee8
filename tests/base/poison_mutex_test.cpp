/*
 * Checks when a mutex becomes poisoned: an exception that leaves the holder's scope marks it, and
 * later attempts to lock return an error instead of a guard.
 */
#include "base/poison_mutex.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace sorivane {
namespace {

TEST(PoisonMutex, GuardReleasedNormallyLeavesTheMutexUsable) {
  PoisonMutex mutex;
  {
    // The inner scope releases this guard before the next lock on the same thread, which would
    // otherwise wait for itself.
    auto guard = mutex.lock();
    ASSERT_TRUE(guard.has_value());
  }
  EXPECT_TRUE(mutex.lock().has_value());
  EXPECT_FALSE(mutex.is_poisoned());
}

TEST(PoisonMutex, HolderThatThrowsPoisonsTheMutex) {
  PoisonMutex mutex;
  try {
    auto guard = mutex.lock();
    throw std::runtime_error("failed");
  } catch (const std::runtime_error&) {
  }
  const auto again = mutex.lock();
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "poisoned lock: another task failed inside");
  EXPECT_EQ(mutex.try_lock().error(), TryLockError::poisoned);
}

// The guard is both taken and released while an exception is already in flight. Only an exception
// that begins while the guard is held may poison, so asking at release whether one is active would
// be wrong here.
TEST(PoisonMutex, GuardTakenDuringUnwindingDoesNotPoisonOnNormalRelease) {
  PoisonMutex mutex;
  struct LocksInDestructor {
    PoisonMutex& mutex;
    ~LocksInDestructor() { auto guard = mutex.lock(); }
  };
  try {
    LocksInDestructor locker{mutex};
    throw std::runtime_error("failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(mutex.is_poisoned());
}

TEST(PoisonMutex, TryLockReportsBusyWithoutWaiting) {
  PoisonMutex mutex;
  auto held = mutex.lock();
  // The first guard outlives the join, so the join can return only if try_lock does not wait.
  std::thread other([&] { EXPECT_EQ(mutex.try_lock().error(), TryLockError::busy); });
  other.join();
}

}  // namespace
}  // namespace sorivane
