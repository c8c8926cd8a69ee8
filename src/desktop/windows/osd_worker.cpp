#include "desktop/windows/osd_worker.hpp"

#include "base/message.hpp"
#include "desktop/pages/page_contract.hpp"
#include "desktop/thread_start.hpp"
#include "desktop/windows/osd_window.hpp"

namespace sorivane {
namespace {

constexpr const char* kPreloadFailedText = "亮度浮層無法預載：{}";
constexpr const char* kShowFailedText = "亮度浮層無法顯示：{}";

// A failed query counts as not visible.
bool quick_panel_visible(Shell& shell) {
  auto panel = shell.window(kQuickPanelLabel);
  if (!panel) return false;
  auto visible = panel->is_visible();
  return visible && *visible;
}

}  // namespace

OsdWorker::OsdWorker(Shell& shell, std::shared_ptr<Controller> controller)
    : shell_(shell), controller_(std::move(controller)) {}

void OsdWorker::preload() {
  auto snapshot = controller_->snapshot();
  if (!snapshot || !snapshot->settings.osd_enabled) return;
  if (auto window = ensure_osd_window(shell_); !window)
    controller_->push_notice(format_message(kPreloadFailedText, window.error()));
}

void OsdWorker::handle_wake() {
  const auto notice = controller_->osd_state();
  if (!notice && last_sequence_ != 0) {
    hide_deadline_ = shell_.clock().now();
    last_sequence_ = 0;
  }
  // Any other sequence is new, also a smaller one after the notice was cleared.
  if (notice && notice->sequence != last_sequence_) handle_notice(*notice);
  if (hide_deadline_ && shell_.clock().now() >= *hide_deadline_) {
    hide_osd(shell_);
    hide_deadline_.reset();
  }
}

void OsdWorker::handle_notice(const OsdNotice& notice) {
  last_sequence_ = notice.sequence;
  if (quick_panel_visible(shell_)) {
    hide_osd(shell_);
    hide_deadline_.reset();
    return;
  }
  if (auto shown = show_osd(shell_, notice); !shown)
    controller_->push_notice(format_message(kShowFailedText, shown.error()));
  hide_deadline_ = shell_.clock().now() + kOsdShownFor;
}

void run_osd_worker(OsdWorker& worker, OsdSignal& signal, Clock& clock) {
  worker.preload();
  for (;;) {
    const auto deadline = worker.hide_deadline();
    const bool open = deadline ? signal.receive_until(clock, *deadline) : signal.receive();
    if (!open) return;
    worker.handle_wake();
  }
}

void start_osd_with_slot(Shell& shell, std::shared_ptr<Controller> controller, OsdSignalSlot& slot) {
  auto signal = std::make_shared<OsdSignal>();
  // A slot filled before keeps its own signal; nothing can then reach this worker, so it ends after the
  // preload.
  if (!slot.fill(signal)) signal->close();
  slot.try_wake();
  spawn_detached_or_stop([&shell, controller = std::move(controller), signal = std::move(signal)] {
    try {
      OsdWorker worker(shell, controller);
      run_osd_worker(worker, *signal, shell.clock());
    } catch (...) {
      // The OSD ends; the rest of the program goes on without it.
    }
  });
}

void start_osd(Shell& shell, std::shared_ptr<Controller> controller) {
  start_osd_with_slot(shell, std::move(controller), osd_signal_slot());
}

}  // namespace sorivane
