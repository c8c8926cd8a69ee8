/*
 * Tests the small pieces through which threads meet: a wake-up signal with the slot that holds it,
 * the process-wide hardware lock, and a state lock that knows whether the current thread holds it.
 * A signal keeps at most one waiting wake-up, so repeated sends merge and a receive takes it away.
 * Locks are held through scoped objects, so their lifetime decides when another thread gets in and
 * whether an exception poisons the lock.
 */
#include <gtest/gtest.h>

#include <thread>

#include "controller/hardware_control_lock.hpp"
#include "controller/osd_signal.hpp"
#include "controller/state_lock.hpp"

namespace sorivane {
namespace {

TEST(OsdSignalSlot, SendsNothingBeforeFilledThenHoldsOneWakeUp) {
  OsdSignalSlot slot;
  slot.try_wake();  // no signal yet: nothing to send to, and no failure

  auto signal = std::make_shared<OsdSignal>();
  ASSERT_TRUE(slot.fill(signal));
  EXPECT_FALSE(signal->try_receive());
  slot.try_wake();
  slot.try_wake();  // absorbed by the one already waiting
  EXPECT_TRUE(signal->try_receive());
  EXPECT_FALSE(signal->try_receive());
}

TEST(OsdSignalSlot, ASecondFillIsIgnored) {
  OsdSignalSlot slot;
  auto first = std::make_shared<OsdSignal>();
  auto second = std::make_shared<OsdSignal>();
  ASSERT_TRUE(slot.fill(first));
  // The refused fill must leave the first signal in place, since later wake-ups still go there.
  EXPECT_FALSE(slot.fill(second));
  slot.try_wake();
  EXPECT_TRUE(first->try_receive());
  EXPECT_FALSE(second->try_receive());
}

TEST(OsdSignal, ReceiveWaitsForAWakeUpFromAnotherThread) {
  OsdSignal signal;
  // Either thread may come first: a wake-up sent before receive() is kept until it is taken.
  std::thread sender([&] { signal.try_send(); });
  signal.receive();
  sender.join();
  EXPECT_FALSE(signal.try_receive());
}

// The OSD worker's waits: with a deadline on a manual clock, so nothing here depends on real time.
TEST(OsdSignal, ATimedWaitEndsOnAWakeUpBeforeTheDeadlineOrAtTheDeadline) {
  using namespace std::chrono_literals;
  ManualClock clock;
  OsdSignal signal;
  bool woken = false;
  std::thread waiter([&] { woken = signal.receive_until(clock, clock.now() + 2400ms); });
  // Waits until the other thread sleeps on the clock, so the wake-up ends a wait that has really
  // begun.
  clock.wait_for_sleepers(1);
  signal.try_send();
  waiter.join();
  EXPECT_TRUE(woken);
  EXPECT_EQ(clock.now(), Clock::TimePoint{}) << "no time passed";
  EXPECT_FALSE(signal.try_receive()) << "the wake-up was taken";

  // Holds what receive_until returns, which is true for a time-out as well as for a wake-up; false
  // is left for a closed channel.
  bool timed_out = false;
  waiter = std::thread([&] { timed_out = signal.receive_until(clock, clock.now() + 2400ms); });
  // Without this, the clock could move before the waiter works out its deadline. The deadline
  // would then lie beyond the 2400 ms advanced here, and the join would never return.
  clock.wait_for_sleepers(1);
  clock.advance(2399ms);
  // 2399 + 1 lands exactly on the deadline, so the wait must end there and not need a later
  // moment.
  clock.advance(1ms);
  waiter.join();
  EXPECT_TRUE(timed_out) << "a time-out is no closed channel";

  signal.try_send();
  EXPECT_TRUE(signal.receive_until(clock, clock.now() - 1s)) << "a passed deadline still takes a waiting wake-up";
  EXPECT_FALSE(signal.try_receive());
}

TEST(OsdSignal, AClosedChannelEndsEveryWait) {
  ManualClock clock;
  OsdSignal signal;
  // Starts as true, so the false checked below has to come from receive().
  bool open = true;
  std::thread waiter([&] { open = signal.receive(); });
  signal.close();
  waiter.join();
  EXPECT_FALSE(open);
  EXPECT_FALSE(signal.try_send());
  // With the latest possible deadline, only the closed state can end this wait.
  EXPECT_FALSE(signal.receive_until(clock, Clock::TimePoint::max()));
}

TEST(HardwareControlLock, IsOneProcessWideLockThatTryLockSeesBusy) {
  EXPECT_EQ(&hardware_control_lock(), &hardware_control_lock());
  auto held = hardware_control_lock().lock();
  ASSERT_TRUE(held.has_value());
  // `held` lives until after the join, so the other thread is sure to find the lock taken.
  std::thread other([] { EXPECT_EQ(hardware_control_lock().try_lock().error(), TryLockError::busy); });
  other.join();
}

TEST(StateLock, MarksTheHoldingThreadOnly) {
  StateLock<int> lock(7);
  EXPECT_FALSE(state_lock_held_by_this_thread());
  {
    auto access = lock.lock();
    ASSERT_TRUE(access.has_value());
    // The first star unwraps the result of lock(), the second reaches the guarded value.
    EXPECT_EQ(**access, 7);
    EXPECT_TRUE(state_lock_held_by_this_thread());
    std::thread other([] { EXPECT_FALSE(state_lock_held_by_this_thread()); });
    other.join();
  }
  EXPECT_FALSE(state_lock_held_by_this_thread());
}

TEST(StateLock, AHolderThatThrowsPoisonsItAndTheMarkIsCleared) {
  StateLock<int> lock(0);
  try {
    auto access = lock.lock();
    // The exception destroys `access` while it unwinds the block, and this is what marks the lock
    // as poisoned.
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(state_lock_held_by_this_thread());
  auto again = lock.lock();
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), kPoisonedLockText);
  // A refused lock() must not leave the thread marked as a holder.
  EXPECT_FALSE(state_lock_held_by_this_thread());
}

}  // namespace
}  // namespace sorivane
