#pragma once
// The argument of the automation command: one request on scenes, schedules, the sync group or the OSD,
// tagged by "kind".
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "settings/records.hpp"
#include "settings/value_readers.hpp"

namespace sorivane {

struct AutomationCommand {
  struct SaveScene {
    std::optional<std::string> id;  // nothing asks for a new scene
    std::string name;
    bool operator==(const SaveScene&) const = default;
  };
  struct RenameScene {
    std::string id;
    std::string name;
    bool operator==(const RenameScene&) const = default;
  };
  struct DeleteScene {
    std::string id;
    bool operator==(const DeleteScene&) const = default;
  };
  struct ApplyScene {
    std::string id;
    bool operator==(const ApplyScene&) const = default;
  };
  struct SaveSchedule {
    Schedule schedule;
    bool operator==(const SaveSchedule&) const = default;
  };
  struct DeleteSchedule {
    std::string id;
    bool operator==(const DeleteSchedule&) const = default;
  };
  struct SetSync {
    SyncSettings sync;
    bool operator==(const SetSync&) const = default;
  };
  struct SetOsd {
    bool enabled = false;
    bool operator==(const SetOsd&) const = default;
  };
  struct PreviewOsd {
    bool operator==(const PreviewOsd&) const = default;
  };

  // In the order of the tags: save_scene, rename_scene, delete_scene, apply_scene, save_schedule,
  // delete_schedule, set_sync, set_osd, preview_osd.
  using Variant = std::variant<SaveScene, RenameScene, DeleteScene, ApplyScene, SaveSchedule, DeleteSchedule, SetSync,
                               SetOsd, PreviewOsd>;
  Variant request;

  bool operator==(const AutomationCommand&) const = default;
};

// Reads the argument as the command layer parsed it; a failure is the English text the page will show.
Result<AutomationCommand> deserialize_automation_command(const nlohmann::json& value);
Result<Schedule> deserialize_schedule_from_content(const nlohmann::json& value);
Result<SyncSettings> deserialize_sync_settings_from_content(const nlohmann::json& value);
Result<SyncMode> sync_mode_from_content(const nlohmann::json& value);

}  // namespace sorivane
