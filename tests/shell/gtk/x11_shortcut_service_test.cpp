// The X11 shortcut service and key state against a private X server, with keys sent through XTest from a
// connection of the test's own, and a second client that holds a combination first.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/key_state.hpp"
#include "settings/accelerator.hpp"
#include "shell/gtk/x11_shortcut_service.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status

namespace sorivane {
namespace {

// value() throws on text that does not parse, so a mistyped combination fails the test.
Shortcut shortcut(std::string_view text) { return parse_accelerator(text).value(); }

// What the service delivered, waited for with a bound: the events come from another process.
class Events {
 public:
  void add(const Shortcut& shortcut, ShortcutState state) {
    std::lock_guard lock(mutex_);
    seen_.emplace_back(shortcut, state);
    changed_.notify_all();
  }
  std::vector<std::pair<Shortcut, ShortcutState>> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The condition is checked before waiting, so events that came earlier count. After five
    // seconds the wait ends with whatever has arrived, so callers must check the size.
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return seen_.size() >= count; });
    // Copied while the lock is held, as more events may still be added.
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<Shortcut, ShortcutState>> seen_;
};

class X11ShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keyboard_ = XOpenDisplay(nullptr);
    ASSERT_NE(keyboard_, nullptr);
    // The callback writes into events_, which must outlive the service; TearDown resets the
    // service first.
    auto service = open_x11_shortcut_service([this](const Shortcut& s, ShortcutState state) { events_.add(s, state); });
    ASSERT_TRUE(service.has_value()) << service.error();
    service_ = std::move(*service);
  }
  void TearDown() override {
    service_.reset();
    // TearDown also runs after a failed SetUp, when there may be no connection.
    if (keyboard_) XCloseDisplay(keyboard_);
  }
  // XTest takes keycodes, so the keysym is mapped through the current layout. XSync returns once
  // the server has handled the event, so a key state read right after sees it.
  void key(KeySym keysym, bool down) {
    XTestFakeKeyEvent(keyboard_, XKeysymToKeycode(keyboard_, keysym), down ? True : False, CurrentTime);
    XSync(keyboard_, False);
  }

  Display* keyboard_ = nullptr;
  Events events_;
  std::shared_ptr<ShortcutService> service_;
};

TEST_F(X11ShortcutTest, AHeldCombinationGivesOnePressAndOneReleaseAndTheKeyStateAgrees) {
  const Shortcut up = shortcut("Ctrl+Alt+ArrowUp");
  ASSERT_TRUE(service_->register_shortcut(up).has_value());
  KeyStateSource& keys = system_key_state();
  key(XK_Control_L, true);
  key(XK_Alt_L, true);
  key(XK_Up, true);
  key(XK_Up, true);  // the keyboard's auto-repeat
  key(XK_Up, true);
  EXPECT_TRUE(keys.is_down(XK_Up));
  EXPECT_TRUE(keys.is_down(XK_Control_L));
  EXPECT_FALSE(keys.is_down(XK_Shift_L));
  key(XK_Up, false);
  key(XK_Alt_L, false);
  key(XK_Control_L, false);
  EXPECT_FALSE(keys.is_down(XK_Up));
  const auto seen = events_.wait_for(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(up, ShortcutState::pressed));
  // A repeat that slipped through would come before the release, making this second entry a press.
  EXPECT_EQ(seen[1], std::make_pair(up, ShortcutState::released));
}

TEST_F(X11ShortcutTest, NumLockDoesNotHideAShortcutAndUnregisteringReleasesIt) {
  const Shortcut s = shortcut("Ctrl+Alt+KeyS");
  ASSERT_TRUE(service_->register_shortcut(s).has_value());
  // One press and release switches Num Lock on. Its modifier bit then joins Ctrl and Alt in the
  // key events, and a grab for exactly Ctrl+Alt would miss them.
  key(XK_Num_Lock, true);
  key(XK_Num_Lock, false);
  key(XK_Control_L, true);
  key(XK_Alt_L, true);
  key(XK_s, true);
  key(XK_s, false);
  key(XK_Alt_L, false);
  key(XK_Control_L, false);
  // Switches the lock off again, since the server would keep it on after this test.
  key(XK_Num_Lock, true);
  key(XK_Num_Lock, false);
  EXPECT_EQ(events_.wait_for(2).size(), 2u);

  ASSERT_TRUE(service_->unregister_all().has_value());
  // Another client can take it now.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  // X gives a key with its modifiers to one client at a time, so this works only after the service
  // has let go. The XSync makes sure the grab stands before the service tries again.
  XGrabKey(other, XKeysymToKeycode(other, XK_s), ControlMask | Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync,
           GrabModeAsync);
  XSync(other, False);
  const auto refused = service_->register_shortcut(s);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "另一個 X 用戶端已佔用 Ctrl+Alt+KeyS");
  EXPECT_TRUE(service_->register_shortcut(shortcut("Ctrl+Alt+ArrowDown")).has_value()) << "other grabs still work";
  // Closing the connection releases its grabs.
  XCloseDisplay(other);
  EXPECT_TRUE(service_->register_shortcut(s).has_value()) << "free again once the other client is gone";
}

}  // namespace
}  // namespace sorivane
