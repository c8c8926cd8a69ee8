/*
 * Checks the simulated monitor API itself, which answers from a rig held in memory. A test builds
 * a rig, hands it to the simulator, enumerates to get a monitor handle, opens physical monitors
 * from it and calls on their handles. The simulator keeps records on the side, such as violations,
 * waits and calls, and the tests compare these with what they did. Physical handles have to be
 * given back with destroy_physical_monitors, or they stay in the open count.
 */
#include "platform/monitor/sim/sim_monitor_api.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rig_fixtures.hpp"

namespace sorivane {
namespace {

using ::testing::SizeIs;

// Both value() and at(0) throw on a failed or empty enumeration, so a broken rig ends the test
// here. The enumeration also reaches a call observer, as a later test relies on.
MonitorHandle first_monitor(SimMonitorApi& sim) { return sim.enum_display_monitors().value().at(0); }

TEST(SimMonitorApi, HandsOutFreshHandlesAndRecordsTheirMisuse) {
  SimMonitorApi sim(test::single_monitor_rig());
  const MonitorHandle monitor = first_monitor(sim);
  const auto first = sim.get_physical_monitors(monitor, 1).value();
  EXPECT_EQ(sim.open_handle_count(), 1u);
  sim.destroy_physical_monitors(first);
  const auto second = sim.get_physical_monitors(monitor, 1).value();
  EXPECT_NE(first[0].handle, second[0].handle);
  EXPECT_TRUE(sim.violations().empty());

  // From here on three misuses are made on purpose: reading through a closed handle, destroying it
  // a second time, and opening the monitor again while the second handle is open. Closing the
  // second and third handles is correct use, so the count stays at 3.
  EXPECT_EQ(sim.get_monitor_brightness(first[0].handle), std::nullopt);  // closed
  sim.destroy_physical_monitors(first);
  const auto third = sim.get_physical_monitors(monitor, 1).value();  // opened while the second is open
  sim.destroy_physical_monitors(second);
  sim.destroy_physical_monitors(third);
  EXPECT_THAT(sim.violations(), SizeIs(3));
  EXPECT_EQ(sim.open_handle_count(), 0u);
}

TEST(SimMonitorApi, ScriptsAnswerFirstThenTheStateWhichWritesChange) {
  SimRig rig = test::single_monitor_rig();
  auto& physical = rig.desktop_monitors[0].physical[0];
  // Scripted reads are used up in order before the stored state answers: the first read fails, the
  // second gives 1, and the third falls through to the fixture's 50.
  physical.brightness_reads = {std::nullopt, BrightnessReading{0, 1, 3}};
  physical.apply_color_writes = false;
  SimMonitorApi sim(std::move(rig));
  const auto records = sim.get_physical_monitors(first_monitor(sim), 1).value();
  const PhysicalMonitorHandle handle = records[0].handle;

  EXPECT_EQ(sim.get_monitor_brightness(handle), std::nullopt);
  EXPECT_EQ(sim.get_monitor_brightness(handle)->current, 1u);
  EXPECT_EQ(sim.get_monitor_brightness(handle)->current, 50u);
  EXPECT_TRUE(sim.set_monitor_brightness(handle, 70).has_value());
  EXPECT_EQ(sim.get_monitor_brightness(handle)->current, 70u);
  EXPECT_TRUE(sim.set_monitor_color_temperature(handle, 1));
  EXPECT_EQ(sim.get_monitor_color_temperature(handle), 3u);  // acknowledged, ignored
  EXPECT_EQ(sim.get_vcp_feature(handle, 0x10), std::nullopt);
  sim.destroy_physical_monitors(records);
}

TEST(SimMonitorApi, ObserverSeesEachCallBeforeItActsAndMayChangeTheRig) {
  SimMonitorApi sim(test::single_monitor_rig());
  std::vector<MonitorCall> seen;
  sim.set_call_observer([&](const SimMonitorApi::Call& call) {
    seen.push_back(call.op);
    // The edit is made from inside the callback, while the observed call is still pending, so the
    // simulator has to accept it there and read the rig only afterwards.
    if (call.op == MonitorCall::get_monitor_info) sim.edit([](SimRig& r) { r.desktop_monitors[0].top = -5; });
  });
  EXPECT_EQ(sim.get_monitor_info(first_monitor(sim))->top, -5);
  EXPECT_EQ(seen, (std::vector<MonitorCall>{MonitorCall::enum_display_monitors, MonitorCall::get_monitor_info}));
}

TEST(SimMonitorApi, LogCanBeTurnedOffAndMessagesComeFromTheRig) {
  SimRig rig = test::single_monitor_rig();
  rig.system_messages[5] = "存取被拒。";
  SimMonitorApi sim(std::move(rig));
  EXPECT_EQ(sim.system_error_message(5), "存取被拒。");
  // A code without an entry in system_messages gets a generated text instead of an empty one.
  EXPECT_EQ(sim.system_error_message(-2), "simulated error -2");
  sim.wait_ms(80);
  EXPECT_EQ(sim.waits(), std::vector<std::uint32_t>{80});
  sim.keep_call_log(false);
  sim.wait_ms(80);
  // The first wait ran with logging still on, so turning the log off must also leave none of the
  // earlier calls behind.
  EXPECT_TRUE(sim.calls().empty());
}

// Records each sleep instead of sleeping.
class SleepRecorder final : public Clock {
 public:
  TimePoint now() const override { return {}; }
  void sleep_for(Duration duration) override { sleeps.push_back(duration); }
  void wait_until(std::unique_lock<std::mutex>&, std::condition_variable_any&, TimePoint) override {}
  std::vector<Duration> sleeps;
};

TEST(SimMonitorApi, DdcCallsWaitOutTheRigLatencyAndOthersAnswerAtOnce) {
  using std::chrono::milliseconds;
  SimRig rig = test::single_monitor_rig();
  // Read latency first, then write latency. The four DDC calls below alternate read and write,
  // giving 40, 50, 40, 50; enumerating, opening, wait_ms and destroying add no sleep.
  rig.latency = {milliseconds{40}, milliseconds{50}};
  SleepRecorder clock;
  SimMonitorApi sim(std::move(rig), clock);
  const auto records = sim.get_physical_monitors(first_monitor(sim), 1).value();
  const auto handle = records[0].handle;
  (void)sim.get_monitor_brightness(handle);
  (void)sim.set_monitor_brightness(handle, 30);
  (void)sim.get_vcp_feature(handle, kVcpInputSource);
  (void)sim.set_monitor_color_temperature(handle, 2);
  sim.wait_ms(80);
  sim.destroy_physical_monitors(records);
  EXPECT_EQ(clock.sleeps,
            (std::vector<Clock::Duration>{milliseconds{40}, milliseconds{50}, milliseconds{40}, milliseconds{50}}));
}

TEST(SimMonitorApi, ShortQueryBufferIsInsufficientUnlessScripted) {
  SimMonitorApi sim(test::single_monitor_rig());
  std::vector<DisplayPath> paths(1);
  std::vector<DisplayMode> none;
  // The rig has one path and one mode. Room for the path alone is not enough, so the call reports
  // 122 until the mode buffer has a slot too.
  EXPECT_EQ(sim.query_display_config(paths, none).status, 122);
  std::vector<DisplayMode> modes(1);
  const DisplayConfigQuery query = sim.query_display_config(paths, modes);
  EXPECT_EQ(query.status, 0);
  EXPECT_EQ(paths[0].target_id, 0x1100u);
}

}  // namespace
}  // namespace sorivane
