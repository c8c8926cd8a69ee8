// The sync group and the OSD switch of the automation command, and the OSD preview.
#include "controller/controller.hpp"

namespace sorivane {
namespace {

constexpr const char* kOsdOffText = "請先啟用亮度浮層";
constexpr const char* kPreviewTitle = "亮度浮層預覽";

}  // namespace

Status Controller::set_sync(SyncSettings sync) {
  // Stored as given: members need not be connected, and repeats are kept.
  return change_settings(Validation::check, [&](Settings& settings) -> Status {
    settings.sync = std::move(sync);
    return {};
  });
}

Status Controller::set_osd(bool enabled) {
  const auto edit = [&](Settings& settings) -> Status {
    settings.osd_enabled = enabled;
    return {};
  };
  const auto after = [&](ControllerState& state) {
    if (!enabled) state.osd.reset();
  };
  if (auto changed = change_settings(Validation::check, edit, after); !changed) return changed;
  // Off: the worker wakes up to find no notice and hides the OSD.
  if (!enabled) services_.osd_wake.try_wake();
  return {};
}

Status Controller::preview_osd() {
  auto before = snapshot();
  if (!before) return fail(std::move(before.error()));
  if (!before->settings.osd_enabled) return fail(kOsdOffText);
  auto detected = services_.monitors.enumerate_monitors();
  if (!detected) return fail(std::move(detected.error()));
  std::vector<BrightnessChange> changes;
  for (const MonitorEntry& entry : *detected) {
    if (entry.brightness) changes.push_back({entry.name, *entry.brightness});
  }
  auto state = lock_state();
  if (!state) return fail(state.error());
  (*state)->show_osd_notice(services_.osd_wake, kPreviewTitle, std::move(changes));
  return {};
}

}  // namespace sorivane
