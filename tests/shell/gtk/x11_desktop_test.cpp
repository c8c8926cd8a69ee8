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
  // As a window manager marks the application windows it manages.
  void mark_client(::Window window) {
    const Atom wm_state = XInternAtom(display_, "WM_STATE", False);
    const unsigned long normal[2] = {1, 0};
    XChangeProperty(display_, window, wm_state, wm_state, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(normal), 2);
  }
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

TEST_F(X11DesktopTest, TheActiveWindowWalksUpToTheClientOrElseTheChildOfTheRoot) {
  const ::Window frame = child_of(root_);
  const ::Window client = child_of(frame);
  const ::Window inner = child_of(client);
  set_active(inner);
  EXPECT_EQ(x11_foreground_window(), (ForegroundWindow{inner, frame})) << "no window manager marked a client";
  set_active(frame);
  EXPECT_EQ(x11_foreground_window(), (ForegroundWindow{frame, frame}));
  mark_client(client);
  set_active(inner);
  EXPECT_EQ(x11_foreground_window(), (ForegroundWindow{inner, client}));

  XDestroyWindow(display_, inner);
  set_active(inner);
  EXPECT_EQ(x11_foreground_window(), (ForegroundWindow{inner, inner})) << "a window gone ends the walk quietly";
}

// A click on some window managers' desktops leaves no window active; the input focus tells where the keys go.
TEST_F(X11DesktopTest, WithNoActiveWindowTheInputFocusIsTheForeground) {
  const ::Window frame = child_of(root_);
  const ::Window client = child_of(frame);
  const ::Window inner = child_of(client);
  mark_client(client);
  XMapSubwindows(display_, client);
  XMapSubwindows(display_, frame);
  XMapWindow(display_, frame);
  set_active(0);

  XSetInputFocus(display_, inner, RevertToParent, CurrentTime);
  XSync(display_, False);
  EXPECT_EQ(x11_foreground_window(), (ForegroundWindow{inner, client}));
  // Without a window manager the root window has no such property at all.
  XDeleteProperty(display_, root_, active_atom());
  XSync(display_, False);
  EXPECT_EQ(x11_foreground_window(), (ForegroundWindow{inner, client}));
  for (const ::Window nothing : {::Window{0L}, ::Window{PointerRoot}}) {
    XSetInputFocus(display_, nothing, RevertToParent, CurrentTime);
    XSync(display_, False);
    EXPECT_EQ(x11_foreground_window(), (ForegroundWindow{root_, root_})) << "focus " << nothing << " is the desktop";
  }
  XDestroyWindow(display_, frame);
}

}  // namespace
}  // namespace sorivane
