#include "shell/gtk/x11_desktop.hpp"

#include <gtest/gtest.h>
// After the test framework, whose names Xlib's macros would shadow.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Status
#undef None

namespace sorivane {
namespace {

// A private X server without a window manager: the test plays the window manager's part.
class X11DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr) << "run under xvfb-run";
    root_ = DefaultRootWindow(display_);
  }
  void TearDown() override {
    XDeleteProperty(display_, root_, active_atom());
    XCloseDisplay(display_);
  }
  Atom active_atom() { return XInternAtom(display_, "_NET_ACTIVE_WINDOW", False); }
  ::Window child_of(::Window parent) { return XCreateSimpleWindow(display_, parent, 0, 0, 50, 50, 0, 0, 0); }
  void set_active(::Window window) {
    const unsigned long value = window;
    XChangeProperty(display_, root_, active_atom(), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    XSync(display_, False);
  }

  Display* display_ = nullptr;
  ::Window root_ = 0;
};

TEST_F(X11DesktopTest, ReadsThePointerInRootCoordinates) {
  XWarpPointer(display_, 0L, root_, 0, 0, 0, 0, 123, 45);
  XSync(display_, False);
  EXPECT_EQ(x11_cursor_position(), Result<PhysPoint>(PhysPoint{123, 45}));
}

TEST_F(X11DesktopTest, TheActiveWindowWalksUpToTheChildOfTheRoot) {
  XDeleteProperty(display_, root_, active_atom());
  XSync(display_, False);
  EXPECT_EQ(x11_foreground_window(), std::nullopt) << "no window manager has named one";

  const ::Window frame = child_of(root_);
  const ::Window client = child_of(frame);
  const ::Window inner = child_of(client);
  set_active(inner);
  EXPECT_EQ(x11_foreground_window(), (ForegroundWindow{inner, frame}));
  set_active(frame);
  EXPECT_EQ(x11_foreground_window(), (ForegroundWindow{frame, frame}));

  XDestroyWindow(display_, inner);
  set_active(inner);
  EXPECT_EQ(x11_foreground_window(), (ForegroundWindow{inner, inner})) << "a window gone ends the walk quietly";
  set_active(0);
  EXPECT_EQ(x11_foreground_window(), std::nullopt);
}

}  // namespace
}  // namespace sorivane
