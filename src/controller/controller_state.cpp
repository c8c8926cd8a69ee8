/*
 * Publishes OSD notices and forgets a waiting scheduled scene. A notice overwrites the previous
 * one and is stored under its new sequence before the wake is sent.
 */
#include "controller/controller_state.hpp"

#include <limits>

namespace sorivane {
namespace {

// Starts at 1 from the initial 0 and wraps from the maximum to 1, which keeps 0 unused.
std::uint64_t next_sequence(std::uint64_t sequence) {
  return sequence == std::numeric_limits<std::uint64_t>::max() ? 1 : sequence + 1;
}

}  // namespace

void ControllerState::show_osd_notice(OsdWake& wake, std::string title, std::vector<BrightnessChange> changes) {
  if (!settings.osd_enabled || changes.empty()) return;
  // A notice refused above uses up no number and leaves the earlier notice in place.
  osd_sequence = next_sequence(osd_sequence);
  osd = OsdNotice{osd_sequence, std::move(title), std::move(changes), std::nullopt};
  wake.try_wake();
}

void ControllerState::show_message_notice(OsdWake& wake, std::string title, std::string message) {
  osd_sequence = next_sequence(osd_sequence);
  osd = OsdNotice{osd_sequence, std::move(title), {}, std::move(message)};
  wake.try_wake();
}

void ControllerState::clear_pending_schedule() {
  pending_targets.clear();
  pending_scene_id.reset();
  pending_schedule_id.reset();
  pending_scheduled_displays = 0;
}

}  // namespace sorivane
