// When an operation may reuse the last detection and when it detects again.
#include "controller_fixture.hpp"

namespace sorivane::test {
namespace {

// Only the two names are given, so the level comes from SimScreen's default, which the refresh
// test below expects to read as 50 percent.
const SimScreen kLeft{"\\\\.\\DISPLAY1", "\\\\?\\DISPLAY#AAA0001#1"};
const SimScreen kRight{"\\\\.\\DISPLAY2", "\\\\?\\DISPLAY#BBB0002#2", "Right", BrightnessReading{0, 80, 100}};

class MonitorCacheTest : public ControllerTest {};

TEST_F(MonitorCacheTest, AnEmptyCacheAnswersEmptyWithoutTouchingHardware) {
  start({kLeft});
  auto cached = controller_->cached_monitors();
  ASSERT_TRUE(cached.has_value());
  EXPECT_TRUE(cached->empty());
  // An empty list would also fit a detection that found no monitors, so the call log must be empty
  // too.
  EXPECT_TRUE(api_->calls().empty());
}

TEST_F(MonitorCacheTest, RefreshReplacesTheListAndTheLevelsWhole) {
  start({kLeft, kRight});
  ASSERT_TRUE(controller_->refresh_monitors().has_value());
  EXPECT_EQ(snap().brightness, (std::map<std::string, std::uint32_t>{{screen_id(kLeft), 50}, {screen_id(kRight), 80}}));

  api_->edit([](SimRig& rig) {
    rig.desktop_monitors[1].physical[0].brightness.reset();  // stops answering
  });
  auto list = controller_->refresh_monitors();
  ASSERT_TRUE(list.has_value());
  // The silent monitor stays in the list and loses only its level. An 80 still in the map would
  // mean that new levels are merged into the old ones.
  EXPECT_EQ(list->size(), 2u);
  EXPECT_EQ(snap().brightness, (std::map<std::string, std::uint32_t>{{screen_id(kLeft), 50}}));
}

TEST_F(MonitorCacheTest, AFailedDetectionKeepsTheCacheAndLevels) {
  start({kLeft});
  ASSERT_TRUE(controller_->refresh_monitors().has_value());
  api_->edit([](SimRig& rig) { rig.enum_error = 5; });
  auto failed = controller_->refresh_monitors();
  ASSERT_FALSE(failed.has_value());
  // Searching backwards from position 0 makes this a prefix test; the wording after the prefix is
  // left open.
  EXPECT_EQ(failed.error().rfind("螢幕偵測失敗：", 0), 0u) << failed.error();
  EXPECT_EQ(controller_->cached_monitors()->size(), 1u);
  EXPECT_EQ(snap().brightness.size(), 1u);
}

TEST_F(MonitorCacheTest, CurrentMonitorsReusesAnUnchangedCacheWithKnownLevelsOverlaid) {
  start({kLeft, kRight});
  ASSERT_TRUE(controller_->current_monitors().has_value());
  EXPECT_EQ(detections(), 1u);
  // The detection read 80 here, so the 30 expected below has to come from this write, with no
  // second detection.
  ASSERT_TRUE(controller_->set_brightness_alone(screen_id(kRight), 30).has_value());

  auto reused = controller_->current_monitors();
  ASSERT_TRUE(reused.has_value());
  EXPECT_EQ(detections(), 1u) << "the cache still describes the monitors";
  EXPECT_EQ((*reused)[1].brightness, 30u);
  EXPECT_EQ((*controller_->cached_monitors())[1].brightness, 30u);
}

// `edit` is a plain function pointer, so the lambdas in the table can't capture anything.
struct CacheChange {
  const char* what;
  void (*edit)(SimRig&);
};

TEST_F(MonitorCacheTest, ADifferentSetOfDisplaysOrKeysRenewsTheCache) {
  const std::vector<CacheChange> changes = {
      {"another monitor on the same connector",
       [](SimRig& rig) { rig.display_config.paths[0].device_path = utf16("\\\\?\\DISPLAY#CCC0003#9"); }},
      {"a display unplugged",
       [](SimRig& rig) {
         // Both lists lose their last entry, so they go on describing the same screens.
         rig.display_config.paths.pop_back();
         rig.desktop_monitors.pop_back();
       }},
      {"identity lost", [](SimRig& rig) { rig.display_config.paths[1].target_name_status = 31; }},
      {"display configuration unreadable", [](SimRig& rig) { rig.display_config.buffer_sizes_status = 31; }},
  };
  for (const CacheChange& change : changes) {
    // Each case starts afresh and must count exactly two detections: one fills the cache, the
    // other renews it after the edit.
    start({kLeft, kRight});
    ASSERT_TRUE(controller_->current_monitors().has_value());
    api_->edit(change.edit);
    ASSERT_TRUE(controller_->current_monitors().has_value()) << change.what;
    EXPECT_EQ(detections(), 2u) << change.what;
  }
}

TEST_F(MonitorCacheTest, ACacheWithoutAControllableMonitorIsNeverReused) {
  SimScreen silent = kLeft;
  silent.brightness.reset();
  start({silent});
  ASSERT_TRUE(controller_->current_monitors().has_value());
  ASSERT_TRUE(controller_->current_monitors().has_value());
  // Nothing changed between the two calls, yet both detect, because the only monitor gives no
  // brightness reading.
  EXPECT_EQ(detections(), 2u);
}

}  // namespace
}  // namespace sorivane::test
