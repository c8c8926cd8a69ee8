#pragma once
// Keeps the registered global shortcuts equal to a set of bindings, suspends them while the page records a
// new combination, and hands the service's presses and releases to the hold-to-repeat machinery.
#include <optional>
#include <string>

#include "base/clock.hpp"
#include "base/poison_mutex.hpp"
#include "base/result.hpp"
#include "controller/background_ticker.hpp"
#include "settings/bindings.hpp"
#include "shell/shell.hpp"
#include "shell/shortcut_service.hpp"

namespace sorivane {

class Controller;

inline constexpr Clock::Duration kCaptureLength = std::chrono::seconds(30);
inline constexpr const char* kShortcutTakenTemplate = "快捷鍵無法註冊，可能已被其他程式使用：{}";

// The pause of every shortcut while a key-recorder field has the focus: set, it is when the pause ends by
// itself. Each deadline set numbers a capture of its own, so a registration meant for the end of one can
// tell that another has begun since. Its lock is taken inside the registration's, never around it.
class ShortcutCapture {
 public:
  Status set_deadline(Clock::TimePoint deadline);
  Status clear();
  // Clears a deadline that `now` has reached; the number of that capture, or nothing without one or when
  // poisoned.
  std::optional<CaptureNumber> end_if_expired(Clock::TimePoint now);
  // Whether a capture began after the numbered one; also when poisoned, since nothing can then be told.
  bool began_since(CaptureNumber capture);
  std::optional<Clock::TimePoint> deadline();

 private:
  PoisonMutex mutex_;
  std::optional<Clock::TimePoint> deadline_;
  CaptureNumber latest_ = 0;
};

// All of the bindings registered when enabled, none otherwise; invalid bindings change nothing. A failed
// registration leaves none registered. Whole calls never interleave, whichever threads make them.
Status register_shortcuts(Shell& shell, bool enabled, const Bindings& bindings);

// register_shortcuts at the end of the numbered capture, unless another capture has begun since: that one
// keeps every key free and nothing is registered.
Reregistration register_after_capture(Shell& shell, CaptureNumber expired, bool enabled, const Bindings& bindings);

// The outcome as the controller's shortcut error: the text, or cleared.
void record_shortcuts_outcome(Controller& controller, const Status& outcome);

// The page's recorder: `suspended` true pauses every shortcut for 30 s, false registers the saved ones
// again. The failure text, or nothing.
Status capture_shortcuts(Shell& shell, Controller& controller, bool suspended);

// The busy test of the registered Hotkeys; false when none is registered.
bool shortcuts_busy(Shell& shell);

// The service's callback: presses (repeatable for a matching increase or decrease while shortcuts are
// enabled) and releases go to the registered Hotkeys; before it exists they are ignored.
void shortcut_event_handler(Shell& shell, const Shortcut& shortcut, ShortcutState state);

}  // namespace sorivane
