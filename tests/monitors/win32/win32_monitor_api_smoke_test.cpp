// The real Win32 layer against Wine's virtual display: the display configuration and the desktop monitor are
// real, and Wine opens no physical monitor, so the monitor is listed as not controllable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "monitors/monitor_color.hpp"
#include "monitors/monitors.hpp"
#include "platform/monitor/win32/win32_monitor_api.hpp"

namespace sorivane {
namespace {

using ::testing::EndsWith;
using ::testing::StartsWith;

// Expects a readable display configuration next to a failed physical monitor: the entry keeps its
// details, number and size, while the failure goes into its error and brightness stays empty.
TEST(Win32MonitorApiSmoke, ListsWinesDisplayAsNotControllable) {
  Win32MonitorApi api;
  const auto details = read_display_details(api);
  ASSERT_TRUE(details.has_value()) << details.error();
  ASSERT_TRUE(details->contains("\\\\.\\DISPLAY1"));
  const DisplayDetails& display = details->at("\\\\.\\DISPLAY1");
  EXPECT_EQ(display.note, std::nullopt);
  ASSERT_TRUE(display.persistent_id.has_value());
  // The id starts with a lower-case device path. Only this prefix is compared, as the rest depends
  // on the system.
  EXPECT_THAT(*display.persistent_id, StartsWith("\\\\?\\display#"));
  EXPECT_TRUE(display.resolution.has_value());

  const auto list = enumerate_monitors(api);
  ASSERT_TRUE(list.has_value()) << list.error();
  ASSERT_EQ(list->size(), 1u);
  const MonitorEntry& entry = list->front();
  EXPECT_EQ(entry.id, "\\\\.\\DISPLAY1");
  EXPECT_EQ(entry.number, 1u);
  EXPECT_TRUE(entry.primary);
  EXPECT_EQ(entry.details, display);
  EXPECT_EQ(entry.desktop_size, (MonitorSize{display.resolution->width, display.resolution->height}));
  ASSERT_TRUE(entry.error.has_value());
  // Only the two ends are compared, because the text between them is the system's own message for
  // the code.
  EXPECT_THAT(*entry.error, StartsWith("無法讀取實體螢幕："));
  EXPECT_THAT(*entry.error, EndsWith(" (os error 120)"));
  EXPECT_EQ(entry.brightness, std::nullopt);
}

TEST(Win32MonitorApiSmoke, LocatesTheDisplayWithoutOpeningIt) {
  Win32MonitorApi api;
  // The :0 suffix picks a physical monitor, yet locating succeeds although none can be opened. The
  // brightness write below needs one and fails with the same error as the listing.
  const auto placement = locate_monitor(api, "\\\\.\\DISPLAY1:0");
  ASSERT_TRUE(placement.has_value()) << placement.error();
  EXPECT_EQ(placement->left, 0);
  EXPECT_GT(placement->width, 0);
  EXPECT_EQ(placement->number, 1u);
  EXPECT_EQ(set_ddc_brightness(api, "\\\\.\\DISPLAY1:0", 50, std::nullopt).error(),
            std::string("無法讀取實體螢幕：") + api.system_error_message(120) + " (os error 120)");
  // No such display exists, so matching fails first and the message is a different one from the
  // failed opening above.
  EXPECT_EQ(read_monitor_color(api, "\\\\.\\DISPLAY2:0").error(), "螢幕已移除或無法配對，未變更色溫");
}

}  // namespace
}  // namespace sorivane
