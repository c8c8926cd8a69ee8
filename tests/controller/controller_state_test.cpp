// Views, notices and the poisoned state lock.
#include <atomic>
#include <limits>
#include <thread>

#include "controller_fixture.hpp"

namespace sorivane::test {
namespace {

// Checks what readers of the controller see: the snapshot, the status line, the on-screen notice
// and, once the state lock is poisoned, the error texts. Brightness changes and record_notice
// update the shared state; when something changed and the OSD is on, they also store a notice with
// the next sequence number and wake the OSD. The views then read that state, also from a second
// thread during writes. After poisoning, calls that can return an error give the same text, while
// osd_state can only come back empty.
class ControllerStateTest : public ControllerTest {};

TEST_F(ControllerStateTest, StartsEmptyWithTheGivenSettingsAndTheConstructionTime) {
  Settings settings;
  settings.appearance = Appearance::light;
  // The third argument is the storage error the controller begins with, and the snapshot must hand
  // it on unchanged.
  start({}, settings, "壞檔");
  const ControlSnapshot s = snap();
  EXPECT_EQ(s.settings, settings);
  EXPECT_EQ(s.storage_error, "壞檔");
  EXPECT_FALSE(s.last_action || s.shortcuts_error || s.osd || s.active_scene);
  EXPECT_TRUE(s.brightness.empty() && s.monitor_errors.empty());
  EXPECT_EQ(controller_->appearance(), Appearance::light);
  EXPECT_EQ(controller_->osd_state(), std::nullopt);
  EXPECT_EQ(controller_->settings_path(), settings_path_);
}

TEST_F(ControllerStateTest, ViewsReadBesideBrightnessWritesAndSettingsChanges) {
  const SimScreen screen{"\\\\.\\DISPLAY1", "\\\\?\\DISPLAY#AAA0001#1"};
  start({screen});
  std::atomic<bool> writing{true};
  // A plain bool is enough: only the reader thread touches it until join, and the test reads it
  // after that.
  bool every_read_answered = true;
  // The front end's readers run without the hardware-control lock, on their own threads.
  std::thread reader([&] {
    // The body runs before the flag is tested, so at least one round of reads happens even if the
    // writes finish first.
    do {
      // One failed read leaves the flag false for good, because later results are only combined
      // into it with "and".
      every_read_answered &= controller_->snapshot().has_value() && controller_->appearance().has_value() &&
                             controller_->cached_monitors().has_value();
      (void)controller_->osd_state();
    } while (writing.load());
  });
  for (std::uint32_t percent = 0; percent <= 20; ++percent) {
    // EXPECT and not ASSERT, since an early return would destroy a thread that has not been joined
    // and end the whole test program.
    EXPECT_TRUE(controller_->set_brightness_alone(screen_id(screen), percent).has_value());
    EXPECT_TRUE(controller_->save_appearance(percent % 2 ? Appearance::light : Appearance::dark).has_value());
  }
  // Must come before join, or the reader would loop forever.
  writing.store(false);
  reader.join();
  EXPECT_TRUE(every_read_answered);
  EXPECT_EQ(snap().brightness.at(screen_id(screen)), 20u);
  // Percents 0 to 20 make 21 brightness writes and so sequence 21; the appearance saves in between
  // take no number. The last percent, 20, is even, so the appearance ends as dark.
  EXPECT_EQ(controller_->osd_state()->sequence, 21u);
  EXPECT_EQ(controller_->appearance(), Appearance::dark);
}

TEST_F(ControllerStateTest, StatusLineAndShortcutErrorAreReplacedAndCleared) {
  start({});
  controller_->push_notice("一");
  controller_->push_notice("二");
  controller_->set_shortcuts_error("快捷鍵無法註冊");
  EXPECT_EQ(snap().last_action, "二");
  EXPECT_EQ(snap().shortcuts_error, "快捷鍵無法註冊");
  controller_->set_shortcuts_error(std::nullopt);
  EXPECT_EQ(snap().shortcuts_error, std::nullopt);
}

TEST_F(ControllerStateTest, RecordNoticeSummarisesAndFailsWhenAnythingWentWrongOrNothingChanged) {
  start({});
  struct Case {
    std::vector<BrightnessChange> changes;
    std::vector<std::string> errors;
    std::string summary;
    bool ok;
  };
  // Success needs at least one change and no error. Two changes with one error still fail, and the
  // summary then carries both the count and the error texts, joined by "；".
  const std::vector<Case> cases = {
      {{{"A", 10}}, {}, "同步亮度：已調整 1 台螢幕", true},
      {{}, {}, "同步亮度：已調整 0 台螢幕", false},
      {{{"A", 10}, {"B", 20}}, {"C：失敗"}, "同步亮度：已調整 2 台；C：失敗", false},
      {{}, {"A：x", "B：y"}, "同步亮度：已調整 0 台；A：x；B：y", false},
  };
  for (const Case& c : cases) {
    const Status result = controller_->record_notice("同步亮度", c.changes, c.errors);
    EXPECT_EQ(result.has_value(), c.ok) << c.summary;
    if (!c.ok) {
      // The caller gets the same text as the status line, which is set on success and failure
      // alike.
      EXPECT_EQ(result.error(), c.summary);
    }
    EXPECT_EQ(snap().last_action, c.summary);
  }
}

TEST_F(ControllerStateTest, NoticeGetsTheNextSequenceAndWakesTheOsd) {
  start({});
  ASSERT_FALSE(controller_->record_notice("亮度", {}, {}).has_value());
  EXPECT_EQ(controller_->osd_state(), std::nullopt) << "no changes: no notice";
  EXPECT_EQ(wake_.wakes, 0);

  ASSERT_TRUE(controller_->record_notice("亮度", {{"A", 30}}, {}).has_value());
  ASSERT_TRUE(controller_->record_notice("同步亮度", {{"A", 40}, {"B", 41}}, {}).has_value());
  // The sequence is 2 because the first call, without changes, used no number. The second notice
  // replaces the first completely instead of adding to its changes.
  EXPECT_EQ(controller_->osd_state(), (OsdNotice{2, "同步亮度", {{"A", 40}, {"B", 41}}, std::nullopt}));
  EXPECT_EQ(wake_.wakes, 2);
}

TEST_F(ControllerStateTest, OsdOffKeepsNoticeAndSequenceButStillSetsTheStatusLine) {
  Settings settings;
  settings.osd_enabled = false;
  start({}, settings);
  ASSERT_TRUE(controller_->record_notice("亮度", {{"A", 30}}, {}).has_value());
  EXPECT_EQ(controller_->osd_state(), std::nullopt);
  EXPECT_EQ(wake_.wakes, 0);
  // The status line does not depend on the OSD switch, so the user can still read the result
  // there.
  EXPECT_EQ(snap().last_action, "亮度：已調整 1 台螢幕");
}

TEST(ShowOsdNotice, SequenceWrapsPastTheLargestValueToOneNeverZero) {
  CountingOsdWake wake;
  ControllerState state;
  // One below the maximum: the first notice takes the maximum itself, and the next increment would
  // wrap to 0, for which 1 is used instead.
  state.osd_sequence = std::numeric_limits<std::uint64_t>::max() - 1;
  state.show_osd_notice(wake, "亮度", {{"A", 1}});
  EXPECT_EQ(state.osd->sequence, std::numeric_limits<std::uint64_t>::max());
  state.show_osd_notice(wake, "亮度", {{"A", 2}});
  EXPECT_EQ(state.osd->sequence, 1u);
  EXPECT_EQ(state.osd_sequence, 1u);
  EXPECT_EQ(wake.wakes, 2);
}

TEST_F(ControllerStateTest, APoisonedStateLockBecomesTextsNeverACrash) {
  start({{"\\\\.\\DISPLAY1", "\\\\?\\DISPLAY#AAA0001#1"}});
  // Fetched while the lock still works, because current_monitors fails after the poisoning and the
  // writes below need an entry.
  const MonitorEntry entry = controller_->current_monitors().value().at(0);
  controller_->push_notice("before");
  poison_state_lock();

  const std::string poisoned = kPoisonedLockText;
  EXPECT_EQ(controller_->snapshot().error(), poisoned);
  EXPECT_EQ(controller_->appearance().error(), poisoned);
  EXPECT_EQ(controller_->cached_monitors().error(), poisoned);
  EXPECT_EQ(controller_->current_monitors().error(), poisoned);
  EXPECT_EQ(controller_->refresh_monitors().error(), poisoned);
  EXPECT_EQ(controller_->record_notice("t", {}, {}).error(), poisoned);
  // This view returns a plain optional with no room for an error, so a poisoned lock looks like
  // having no notice.
  EXPECT_EQ(controller_->osd_state(), std::nullopt);
  // These two calls have no result to check; the point is that they return without throwing.
  controller_->push_notice("dropped");
  controller_->set_shortcuts_error("dropped");
  const std::string id = "\\\\.\\DISPLAY1:0";
  EXPECT_EQ(controller_->set_brightness_alone(id, 30).error(), poisoned);
  EXPECT_EQ(controller_->set_brightness_synced(id, 30).error(), poisoned);
  EXPECT_EQ(controller_->save_default(id).error(), poisoned);
  EXPECT_EQ(controller_->restore_default(id).error(), poisoned);
  EXPECT_EQ(controller_->restore_defaults({id}).error(), poisoned);
  EXPECT_EQ(controller_->update_auto_restore("k", true).error(), poisoned);
  EXPECT_EQ(controller_->save_appearance(Appearance::light).error(), poisoned);
  EXPECT_EQ(controller_->save_shortcuts(false, Bindings{}).error(), poisoned);
  EXPECT_EQ(controller_->save_color_originals({}).error(), poisoned);
  // Has to follow save_color_originals, which leaves its file on disk even though it reports the
  // poisoned lock.
  EXPECT_EQ(controller_->reload_color_originals().error(), poisoned) << "the file the save left behind";
  // A write that reached the monitor, a refused one and a group write cannot record their outcome.
  EXPECT_EQ(controller_->set_monitor_brightness(entry, 30).error(), poisoned);
  EXPECT_EQ(controller_->set_monitor_brightness(entry, 101).error(), poisoned);
  EXPECT_EQ(controller_->write_brightness(entry, 30).error(), poisoned);
  EXPECT_EQ(controller_->apply_group_brightness({&entry}, 0, 30, SyncMode::absolute, "同步亮度").error(), poisoned);
  EXPECT_FALSE(fs::exists(settings_path_)) << "no settings write behind a poisoned lock";
  EXPECT_EQ(poisoned_state_error(), poisoned);
}

}  // namespace
}  // namespace sorivane::test
