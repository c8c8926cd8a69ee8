/*
 * Decodes a JSON automation command into one of nine request types. An object carries its tag in
 * the "kind" member, an array in its first element. The tag is resolved to an index in kTags, and
 * the same index selects the reader in kVariantReaders, which fills the request according to that
 * variant's field table and wraps it in a Command. Field tables, shapes and readers are constant
 * data, so decoding keeps no state between calls.
 */
#include "settings/automation_command.hpp"

#include <algorithm>
#include <array>

#include "settings/settings_json.hpp"

namespace sorivane {
namespace {

using Command = AutomationCommand;

// The position of a tag is its only link to a reader. A new tag needs a reader at the same place
// in kVariantReaders, or commands are decoded as the wrong type.
constexpr auto kTags =
    std::to_array<std::string_view>({"save_scene", "rename_scene", "delete_scene", "apply_scene", "save_schedule",
                                     "delete_schedule", "set_sync", "set_osd", "preview_osd"});

// Serves the variants whose id is mandatory; SaveScene has its own reader because its id is
// optional.
template <class T>
Status read_id(JsonRef v, T& r) {
  return assign(read_text(v), r.id);
}
template <class T>
Status read_name(JsonRef v, T& r) {
  return assign(read_text(v), r.name);
}

// The order of entries matters as well as the names: the array form has no names, so its elements
// are matched by position, here id and then name.
constexpr auto kSaveSceneFields = std::to_array<RecordField<Command::SaveScene>>({
    {"id", false, [](JsonRef v, Command::SaveScene& r) { return assign(read_optional_text(v), r.id); }},
    {"name", true, read_name<Command::SaveScene>},
});
constexpr auto kRenameSceneFields = std::to_array<RecordField<Command::RenameScene>>({
    {"id", true, read_id<Command::RenameScene>},
    {"name", true, read_name<Command::RenameScene>},
});
constexpr auto kDeleteSceneFields = std::to_array<RecordField<Command::DeleteScene>>({
    {"id", true, read_id<Command::DeleteScene>},
});
constexpr auto kApplySceneFields = std::to_array<RecordField<Command::ApplyScene>>({
    {"id", true, read_id<Command::ApplyScene>},
});
constexpr auto kSaveScheduleFields = std::to_array<RecordField<Command::SaveSchedule>>({
    {"schedule", true, [](JsonRef v, Command::SaveSchedule& r) { return assign(deserialize_schedule(v), r.schedule); }},
});
constexpr auto kDeleteScheduleFields = std::to_array<RecordField<Command::DeleteSchedule>>({
    {"id", true, read_id<Command::DeleteSchedule>},
});
constexpr auto kSetSyncFields = std::to_array<RecordField<Command::SetSync>>({
    {"sync", true,
     [](JsonRef v, Command::SetSync& r) {
       return assign(deserialize_sync_settings(v, UnitForm::null_or_empty_object), r.sync);
     }},
});
constexpr auto kSetOsdFields = std::to_array<RecordField<Command::SetOsd>>({
    {"enabled", true, [](JsonRef v, Command::SetOsd& r) { return assign(read_bool(v), r.enabled); }},
});
// The variant has no fields, so its shape gets min_items 0. The type is written out because
// to_array cannot build an empty array.
constexpr std::array<RecordField<Command::PreviewOsd>, 0> kPreviewOsdFields{};

// The array form needs every field, also the optional id of SaveScene. `name` words a short array.
template <class T, std::size_t N>
constexpr RecordShape<T> variant_shape(std::string_view name, const std::array<RecordField<T>, N>& fields) {
  // N comes from the field table, so min_items follows when a field is added. SaveScene has N = 2,
  // hence ["save_scene", "Desk"], with one element after the tag, is too short.
  return RecordShape<T>{.expected = name, .fields = fields, .min_items = N};
}

constexpr auto kSaveSceneShape = variant_shape("struct variant AutomationCommand::SaveScene", kSaveSceneFields);
constexpr auto kRenameSceneShape = variant_shape("struct variant AutomationCommand::RenameScene", kRenameSceneFields);
constexpr auto kDeleteSceneShape = variant_shape("struct variant AutomationCommand::DeleteScene", kDeleteSceneFields);
constexpr auto kApplySceneShape = variant_shape("struct variant AutomationCommand::ApplyScene", kApplySceneFields);
constexpr auto kSaveScheduleShape =
    variant_shape("struct variant AutomationCommand::SaveSchedule", kSaveScheduleFields);
constexpr auto kDeleteScheduleShape =
    variant_shape("struct variant AutomationCommand::DeleteSchedule", kDeleteScheduleFields);
constexpr auto kSetSyncShape = variant_shape("struct variant AutomationCommand::SetSync", kSetSyncFields);
constexpr auto kSetOsdShape = variant_shape("struct variant AutomationCommand::SetOsd", kSetOsdFields);
constexpr auto kPreviewOsdShape = variant_shape("struct variant AutomationCommand::PreviewOsd", kPreviewOsdFields);

// The fields of one variant, from the object's other members or from the array's elements after the tag.
struct VariantReader {
  // Receives the complete member list, with "kind" still in it.
  Result<Command> (*from_members)(std::span<const JsonRefMember> members);
  // Receives the elements with the tag already removed.
  Result<Command> (*from_items)(std::span<const JsonRef> items);
};

// Wraps a decoded request in the common Command type, or passes its error on unchanged.
template <class T>
Result<Command> as_command(Result<T> request) {
  if (!request) return fail(std::move(request.error()));
  return Command{std::move(*request)};
}

// Shape is a template argument rather than a parameter, so the lambdas capture nothing and can
// convert to plain function pointers. Both start from a default T{}.
template <class T, const RecordShape<T>& Shape>
constexpr VariantReader variant_reader() {
  return {
      [](std::span<const JsonRefMember> members) { return as_command(read_record_members<T>(members, Shape, T{})); },
      [](std::span<const JsonRef> items) { return as_command(read_record_items<T>(items, Shape, T{})); },
  };
}

// In the order of kTags.
const std::array<VariantReader, 9> kVariantReaders = {
    variant_reader<Command::SaveScene, kSaveSceneShape>(),
    variant_reader<Command::RenameScene, kRenameSceneShape>(),
    variant_reader<Command::DeleteScene, kDeleteSceneShape>(),
    variant_reader<Command::ApplyScene, kApplySceneShape>(),
    variant_reader<Command::SaveSchedule, kSaveScheduleShape>(),
    variant_reader<Command::DeleteSchedule, kDeleteScheduleShape>(),
    variant_reader<Command::SetSync, kSetSyncShape>(),
    variant_reader<Command::SetOsd, kSetOsdShape>(),
    variant_reader<Command::PreviewOsd, kPreviewOsdShape>(),
};

// Gives the tag's index in kTags. A tag that is not a string is refused as a type error before its
// text is read.
Result<std::size_t> read_tag(JsonRef tag) {
  if (!tag.is(JsonKind::string)) return fail(invalid_type(tag, "variant identifier"));
  return variant_index(tag.text(), kTags);
}

// The tag is read before any field; in an object the "kind" member is no field, so the readers skip it.
Result<Command> read_tagged_object(JsonRef value) {
  const std::vector<JsonRefMember> members = value.members();
  // The tag may stand anywhere in the object. For {"enabled": true, "kind": "set_osd"} it yields
  // index 7, and the SetOsd reader then gets both members.
  const auto kind = std::find_if(members.begin(), members.end(), [](const auto& m) { return m.key == "kind"; });
  if (kind == members.end()) return fail(missing_field("kind"));
  const auto tag = read_tag(kind->value);
  if (!tag) return fail(tag.error());
  return kVariantReaders[*tag].from_members(members);
}

// For ["rename_scene", "a", "b"] the tag gives index 1, and the RenameScene reader receives "a" as
// id and "b" as name.
Result<Command> read_tagged_array(JsonRef value) {
  const std::vector<JsonRef> items = value.items();
  // An empty array has no tag, so it gets the same error as an object without "kind"; the check
  // also protects the front() call below.
  if (items.empty()) return fail(missing_field("kind"));
  const auto tag = read_tag(items.front());
  if (!tag) return fail(tag.error());
  return kVariantReaders[*tag].from_items(std::span(items).subspan(1));
}

}  // namespace

// Only objects and arrays can hold a tag, so a bare string such as "preview_osd" is refused,
// although that variant has no fields.
Result<AutomationCommand> deserialize_automation_command(const nlohmann::json& value) {
  const JsonRef ref(value);
  if (ref.is(JsonKind::object)) return read_tagged_object(ref);
  if (ref.is(JsonKind::array)) return read_tagged_array(ref);
  return fail(invalid_type(ref, "internally tagged enum AutomationCommand"));
}

Result<Schedule> deserialize_schedule_from_content(const nlohmann::json& value) { return deserialize_schedule(value); }

// Uses the same UnitForm as the set_sync field above, so sync settings are read alike on both
// routes.
Result<SyncSettings> deserialize_sync_settings_from_content(const nlohmann::json& value) {
  return deserialize_sync_settings(value, UnitForm::null_or_empty_object);
}

// The unit form must match the one used for whole sync settings, or a mode could be accepted on
// its own and refused inside them.
Result<SyncMode> sync_mode_from_content(const nlohmann::json& value) {
  return deserialize_sync_mode(value, UnitForm::null_or_empty_object);
}

}  // namespace sorivane
