#pragma once
// The program's unattended work every 5 s: ending an expired shortcut capture, then the automation tick
// unless the shortcut machinery is busy or another thread holds the hardware-control lock.
#include <cstdint>
#include <optional>
#include <string>

#include "base/clock.hpp"
#include "base/poison_mutex.hpp"
#include "settings/bindings.hpp"

namespace sorivane {

class Controller;

inline constexpr Clock::Duration kTickerPeriod = std::chrono::seconds(5);

// Tells a capture of the shortcuts from one begun after it.
using CaptureNumber = std::uint64_t;

// What registering the saved shortcuts after an expired capture came to.
struct Reregistration {
  // A capture began after the expired one: it stays in force and nothing was registered.
  bool superseded = false;
  std::optional<std::string> failure;
};

// What the ticker needs of the shortcut machinery. None of these may hold a lock when it returns.
class ShortcutMachinery {
 public:
  virtual ~ShortcutMachinery() = default;
  // A hold-to-repeat entry armed, hotkey actions waiting, or a shortcut used in the last 600 ms.
  virtual bool is_busy() = 0;
  // Clears the capture deadline once the monotonic clock has reached it; the number of that capture, or
  // nothing without a deadline or when the capture's lock is poisoned.
  virtual std::optional<CaptureNumber> end_expired_capture() = 0;
  // Registers the saved shortcuts again, unless a capture has begun since the numbered one expired.
  virtual Reregistration register_after_capture(CaptureNumber expired, bool enabled, const Bindings& bindings) = 0;
};

// One cycle, without the sleep.
void ticker_cycle(Controller& controller, ShortcutMachinery& shortcuts, PoisonMutex& hardware_lock);

// The thread body: sleeps a period, runs a cycle, forever. A cycle that throws leaves the hardware-control
// lock poisoned (when it held it) and the next cycle goes on.
[[noreturn]] void background_ticker(Controller& controller, ShortcutMachinery& shortcuts, PoisonMutex& hardware_lock,
                                    Clock& clock);

}  // namespace sorivane
