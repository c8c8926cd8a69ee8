/*
 * Checks that start_or_stop ends the process with code 101 when starting a thread throws.
 */
#include "desktop/thread_start.hpp"

#include <gtest/gtest.h>

#include <system_error>

namespace sorivane::test {
namespace {

TEST(ThreadStartDeathTest, ARefusedThreadTheStartCannotDoWithoutStopsTheProcessWithCode101) {
  // Runs the dying statement in a freshly started copy of the test program.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto refused = [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); };
  EXPECT_EXIT(start_or_stop(refused), ::testing::ExitedWithCode(101), "failed to spawn thread: ");
}

}  // namespace
}  // namespace sorivane::test
