/*
 * Drives two small state machines through fixed call sequences and checks what each call returns.
 * PageLoadOrder answers whether a page may load now and, on a commit or removal, which pages may
 * go next. ReloadBackoff turns the length of each run into a wait before the next load. Time is
 * passed in as plain values, so nothing here sleeps.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/page_load_order.hpp"
#include "shell/reload_backoff.hpp"

namespace sorivane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;
using namespace std::chrono_literals;

TEST(PageLoadOrderTest, TheFirstPageLeadsAndTheOthersLoadOnceItHasCommitted) {
  PageLoadOrder order;
  EXPECT_TRUE(order.request("main"));
  EXPECT_FALSE(order.request("quick-panel"));
  EXPECT_FALSE(order.request("brightness-osd"));
  EXPECT_FALSE(order.request("quick-panel")) << "a page waits once";
  EXPECT_THAT(order.committed("quick-panel"), IsEmpty()) << "only the leader's commit lets the others go";
  EXPECT_THAT(order.committed("main"), ElementsAre("quick-panel", "brightness-osd"));
  // The process knows the site now: a page built later loads at once, and so does a page loaded again.
  EXPECT_TRUE(order.request("identify-1"));
  EXPECT_THAT(order.committed("identify-1"), IsEmpty());
}

TEST(PageLoadOrderTest, WhenTheLeadersProcessEndsTheWaitingPagesWaitForTheNextLeader) {
  PageLoadOrder order;
  ASSERT_TRUE(order.request("brightness-osd"));
  ASSERT_FALSE(order.request("main"));
  ASSERT_FALSE(order.request("quick-panel"));
  order.ended("brightness-osd");
  // Ending a page that is still waiting drops it from the queue, leaving only quick-panel; that is
  // why quick-panel comes before brightness-osd in the final list.
  order.ended("main");
  EXPECT_THAT(order.committed("brightness-osd"), IsEmpty());
  // The pages load again later, one leading again; the one still waiting goes with the others.
  EXPECT_TRUE(order.request("main"));
  EXPECT_FALSE(order.request("brightness-osd"));
  EXPECT_THAT(order.committed("main"), ElementsAre("quick-panel", "brightness-osd"));
}

TEST(PageLoadOrderTest, AWindowThatGoesHandsTheLeadOnToTheFirstWaitingPage) {
  PageLoadOrder order;
  ASSERT_TRUE(order.request("identify-2"));
  ASSERT_FALSE(order.request("main"));
  ASSERT_FALSE(order.request("quick-panel"));
  EXPECT_EQ(order.removed("quick-panel"), std::nullopt) << "a waiting page that goes hands on nothing";
  // The returned page is the new leader and leaves the queue, so its own commit below releases
  // nobody.
  EXPECT_THAT(order.removed("identify-2"), Optional(std::string("main")));
  EXPECT_THAT(order.committed("main"), IsEmpty());
  EXPECT_EQ(order.removed("main"), std::nullopt);
}

TEST(ReloadBackoffTest, APageThatEndsSoonAfterEachLoadWaitsTwiceAsLongEachTimeUpToAMinute) {
  const Clock::TimePoint start{};
  ReloadBackoff backoff(start);
  Clock::TimePoint now = start;
  const std::vector<Clock::Duration> expected{1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s};
  for (const Clock::Duration wait : expected) {
    now += 500ms;
    EXPECT_EQ(backoff.ended(now), wait);
    // The next run is timed from the reload, not from the end, so the wait itself never counts as
    // running time. Each run lasts 500ms; after 32s, doubling would give 64s, which the cap holds
    // at 60s.
    now += wait;
    backoff.reloading(now);
  }
}

TEST(ReloadBackoffTest, APageThatHasRunAWhileComesBackAtOnceAndTheCountStartsAfresh) {
  const Clock::TimePoint start{};
  ReloadBackoff backoff(start);
  // The threshold is inclusive: a run of exactly kSteadyRun gives no wait, while one 1ms shorter,
  // below, still doubles 2s to 4s.
  EXPECT_EQ(backoff.ended(start + ReloadBackoff::kSteadyRun), 0s);
  backoff.reloading(start + 61s);
  EXPECT_EQ(backoff.ended(start + 62s), 1s);
  backoff.reloading(start + 63s);
  EXPECT_EQ(backoff.ended(start + 64s), 2s);
  backoff.reloading(start + 66s);
  EXPECT_EQ(backoff.ended(start + 66s + ReloadBackoff::kSteadyRun - 1ms), 4s) << "not quite a while";
  backoff.reloading(start + 200s);
  // This run lasts 100s, from 200s to 300s, which clears the count, so the next short run costs 1s
  // rather than 8s.
  EXPECT_EQ(backoff.ended(start + 300s), 0s);
  backoff.reloading(start + 300s);
  EXPECT_EQ(backoff.ended(start + 301s), 1s);
}

}  // namespace
}  // namespace sorivane
