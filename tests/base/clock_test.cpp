/*
 * Runs a real thread against a clock that moves only when told to, so five seconds of sleep are
 * tested without waiting for them.
 */
#include "base/clock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace sorivane {
namespace {

using namespace std::chrono_literals;

TEST(ManualClock, SleeperWakesOnlyOnceTimeReachesItsDeadline) {
  ManualClock clock;
  const auto start = clock.now();
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    clock.sleep_for(5s);
    woke = true;
  });
  // Without this wait the clock could advance before the thread sleeps. Its deadline would then be
  // 4 + 5 = 9 seconds, and the join below would never return at 5.
  clock.wait_for_sleepers(1);
  clock.advance(4s);
  EXPECT_FALSE(woke.load());
  EXPECT_EQ(clock.sleepers(), 1u);
  clock.advance(1s);
  sleeper.join();
  EXPECT_TRUE(woke.load());
  EXPECT_EQ(clock.now() - start, 5s);
}

}  // namespace
}  // namespace sorivane
