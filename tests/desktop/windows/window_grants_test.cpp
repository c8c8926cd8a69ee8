// The grants of the application context against the windows the desktop builds: a label spelt apart in
// one of them would leave a page deaf to its events.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/permissions.hpp"
#include "app/window_config.hpp"
#include "desktop/windows/identify_window.hpp"
#include "desktop/windows/osd_window.hpp"
#include "desktop_fixture.hpp"

namespace sorivane::test {
namespace {

class WindowGrantsTest : public DesktopTest {};

TEST_F(WindowGrantsTest, EveryWindowTheDesktopBuildsMayListenAndOnlyTheSettingsWindowAsksTheVersion) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(ensure_osd_window(*shell_).has_value());
  ASSERT_EQ(call("identify_monitor", nlohmann::json{{"id", kFirstMonitor}}.dump()), Result<std::string>("null"));

  std::vector<std::string> labels;
  for (const auto& window : shell_->windows()) labels.push_back(window->label());
  ASSERT_EQ(labels.size(), 4u) << "the settings window, the quick panel, the OSD and one identify window";
  for (const std::string& label : labels) {
    EXPECT_TRUE(shell_operation_granted(ShellOperationKind::event_listen, label)) << label;
    EXPECT_TRUE(shell_operation_granted(ShellOperationKind::event_unlisten, label)) << label;
    EXPECT_EQ(shell_operation_granted(ShellOperationKind::app_version, label), label == kMainWindow.label) << label;
  }

  // The identify window's closer waits on the test's clock.
  const auto identify =
      std::ranges::find_if(labels, [](const std::string& label) { return label.starts_with(kIdentifyLabelPrefix); });
  ASSERT_NE(identify, labels.end());
  shell_->manual_clock().wait_for_sleepers(1);
  shell_->manual_clock().advance(kIdentifyShownFor);
  shell_->wait_for_window_gone(*identify);
}

}  // namespace
}  // namespace sorivane::test
