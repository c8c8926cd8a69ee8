#pragma once
// The OSD worker: woken through the OSD signal, it shows each new notice of the controller, keeps the OSD
// out of the way while the quick panel is visible, and hides it 2.4 s after the last notice it handled.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "base/clock.hpp"
#include "controller/controller.hpp"
#include "controller/osd_signal.hpp"
#include "shell/shell.hpp"

namespace sorivane {

inline constexpr std::chrono::milliseconds kOsdShownFor{2400};

class OsdWorker {
 public:
  OsdWorker(Shell& shell, std::shared_ptr<Controller> controller);

  // Builds the window ahead of the first notice when the OSD is on.
  void preload();
  // One round after a wait, whatever ended it: reads the notice, handles a new one, hides at the deadline.
  void handle_wake();

  std::optional<Clock::TimePoint> hide_deadline() const { return hide_deadline_; }
  std::uint64_t last_sequence() const { return last_sequence_; }

 private:
  void handle_notice(const OsdNotice& notice);

  Shell& shell_;
  std::shared_ptr<Controller> controller_;
  std::uint64_t last_sequence_ = 0;  // 0: none; the controller never gives it out
  std::optional<Clock::TimePoint> hide_deadline_;
};

// The worker's thread body: preload, then wait and handle until the signal is closed.
void run_osd_worker(OsdWorker& worker, OsdSignal& signal, Clock& clock);

// Creates the signal, puts it in the slot unless one is there, sends one wake-up and starts the worker.
void start_osd_with_slot(Shell& shell, std::shared_ptr<Controller> controller, OsdSignalSlot& slot);
// With the process-wide slot that the controller wakes.
void start_osd(Shell& shell, std::shared_ptr<Controller> controller);

}  // namespace sorivane
