/*
 * Compares serialized notices and control snapshots with literal JSON text, which pins field
 * order, compact spacing, escaping and explicit nulls. The small records are built in place, while
 * one snapshot is filled field by field and serialized twice, the second time with a notice inside
 * it.
 */
#include <gtest/gtest.h>

#include "controller/control_snapshot.hpp"
#include "controller/notices.hpp"
#include "settings/settings_json.hpp"

namespace sorivane {
namespace {

TEST(NoticeJson, RecordsAreCompactInDeclaredOrderWithNulls) {
  EXPECT_EQ(serialize_brightness_change({"左 \"A\"", 40}), R"({"name":"左 \"A\"","percent":40})");
  // The sequence is the largest unsigned 64-bit value; passing it through a double would round it
  // to 18446744073709551616.
  EXPECT_EQ(serialize_osd_notice({18446744073709551615u, "亮度", {{"A", 1}, {"B", 2}}, std::nullopt}),
            R"({"sequence":18446744073709551615,"title":"亮度","changes":[{"name":"A","percent":1},)"
            R"({"name":"B","percent":2}],"message":null})");
  EXPECT_EQ(serialize_osd_notice({3, "還原色溫", {}, "還原 1 台"}),
            R"({"sequence":3,"title":"還原色溫","changes":[],"message":"還原 1 台"})");
  EXPECT_EQ(serialize_restore_report({0, {}}), R"({"restored":0,"errors":[]})");
  EXPECT_EQ(serialize_restore_report({2, {"x：y"}}), R"({"restored":2,"errors":["x：y"]})");
}

TEST(ControlSnapshotJson, EmbedsCompactSettingsAndSortsMaps) {
  ControlSnapshot snapshot;
  // Keys sort by byte value, so the uppercase "B:0" comes out before "a:0" and "b:0".
  snapshot.brightness = {{"b:0", 2}, {"B:0", 3}, {"a:0", 1}};
  snapshot.monitor_errors = {{"\\\\?\\z", "暫停"}};
  snapshot.last_action = "亮度：已調整 1 台螢幕";
  snapshot.pending_scheduled_displays = 2;
  // The settings part is taken from its own serializer, so this test pins only how it is embedded.
  const std::string expected = R"({"settings":)" + serialize_settings(snapshot.settings) +
                               R"(,"shortcuts_error":null,"storage_error":null,"last_action":"亮度：已調整 1 台螢幕",)"
                               R"("monitor_errors":{"\\\\?\\z":"暫停"},"brightness":{"B:0":3,"a:0":1,"b:0":2},)"
                               R"("osd":null,"active_scene":null,"pending_scheduled_displays":2})";
  EXPECT_EQ(serialize_control_snapshot(snapshot), expected);

  snapshot.osd = OsdNotice{1, "亮度", {{"A", 5}}, std::nullopt};
  EXPECT_NE(serialize_control_snapshot(snapshot).find(R"("osd":{"sequence":1,"title":"亮度")"), std::string::npos);
}

}  // namespace
}  // namespace sorivane
