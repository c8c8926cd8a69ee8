#pragma once
// The shared state of the global shortcuts: the action channel to the worker, the hold-to-repeat entry with
// its timer thread, the pending-action count and the time of the last activity, which the background
// ticker's busy test reads.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.hpp"
#include "base/poison_mutex.hpp"
#include "desktop/shortcuts/hold_repeat.hpp"
#include "desktop/shortcuts/hotkey_steps.hpp"
#include "platform/key_state.hpp"
#include "shell/cursor.hpp"
#include "shell/shortcut_service.hpp"

namespace sorivane {

class Controller;
class Shell;

inline constexpr Clock::Duration kFirstRepeatDelay = std::chrono::milliseconds(350);
inline constexpr Clock::Duration kRepeatRearmDelay = std::chrono::milliseconds(120);
inline constexpr Clock::Duration kBusyWindow = std::chrono::milliseconds(600);
inline constexpr const char* kHardwareLockLostText = "硬體控制鎖已失效";

struct RepeatEntry {
  Clock::TimePoint deadline;
  std::uint64_t generation = 0;
  Shortcut shortcut;
  // A repeat was sent for this arming and the worker has not re-armed it yet.
  bool fired = false;
  bool operator==(const RepeatEntry&) const = default;
};

// What the machinery reads of the system; each must outlive it.
struct HotkeyDevices {
  Clock& clock;
  KeyStateSource& keys;
  CursorProbe* cursor = nullptr;  // none: actions carry no pointer position
};

class Hotkeys final : public HoldRepeat {
 public:
  explicit Hotkeys(HotkeyDevices devices);
  Hotkeys(const Hotkeys&) = delete;
  Hotkeys& operator=(const Hotkeys&) = delete;
  ~Hotkeys();

  // From the shortcut event handler, on any thread.
  void on_hotkey_pressed(const Shortcut& shortcut, bool repeatable);
  void on_hotkey_released(const Shortcut& shortcut);
  // Ends any hold-repeat.
  void disarm_repeat() override;
  // A repeat armed, actions waiting for the worker, or an action sent in the last 600 ms.
  bool is_busy();

  // The timer and the worker on threads of their own; the worker holds the hardware-control lock for
  // each batch and emits "control-updated" through the shell after it.
  void start_threads(Shell& shell, std::shared_ptr<Controller> controller, PoisonMutex& hardware_lock);
  // Closes the channel and waits for both threads. The program never stops them; tests do.
  void stop();

  // The worker's and the timer's steps, public so tests can drive them one at a time.
  void publish_hotkey_action(const Shortcut& shortcut, std::optional<std::uint64_t> repeat_generation);
  bool repeat_still_valid(const Shortcut& shortcut, std::uint64_t generation);
  void rearm_repeats(const std::vector<std::uint64_t>& generations);
  // One batch: waits for the first action (nothing once the channel is closed), then runs it with every
  // action that followed it. False when the channel is closed.
  bool run_next_batch(Shell& shell, Controller& controller, PoisonMutex& hardware_lock);
  // Returns only when the repeat state is poisoned or the machinery stops.
  void hotkey_repeat_timer();

  std::optional<RepeatEntry> armed_repeat();
  std::uint64_t pending() const { return pending_.load(); }
  void set_press_counter(std::uint64_t generation);

 private:
  // The repeat state's lock, poisoned when a holder unwinds.
  class RepeatLock;

  std::optional<HotkeyAction> receive();
  std::vector<HotkeyAction> drain_after(HotkeyAction first);
  bool send(HotkeyAction action);
  std::optional<std::string> run_batch(Controller& controller, const std::vector<HotkeyAction>& batch);

  HotkeyDevices devices_;

  std::mutex channel_mutex_;
  std::condition_variable channel_signal_;
  std::deque<HotkeyAction> channel_;
  bool closed_ = false;

  std::atomic<std::uint64_t> pending_{0};

  PoisonMutex activity_mutex_;
  Clock::TimePoint last_activity_;

  std::mutex repeat_mutex_;
  std::condition_variable_any repeat_signal_;
  bool repeat_poisoned_ = false;
  bool stopping_ = false;
  std::optional<RepeatEntry> armed_;
  std::uint64_t generation_ = 0;

  std::vector<std::thread> threads_;
};

// Creates Hotkeys over the devices the shell's state holds (the system's key state otherwise), registers
// it and starts its threads with the process-wide hardware-control lock.
void start_hotkeys(Shell& shell, std::shared_ptr<Controller> controller);

// disarm_repeat of the registered Hotkeys; nothing when none is registered.
void disarm_repeat(Shell& shell);

}  // namespace sorivane
