/*
 * Plans the monitor, brightness, default, automation and OSD commands: each function reads its
 * arguments and returns a failure, a ready answer or a closure for the pool. Shared readers and
 * two templates hold the common steps, so several commands supply only the controller operation.
 * The closures own a shared controller and their arguments because they may run after the scope is
 * gone. Reading stops at the first failure, so the order of the reads decides which error the page
 * sees.
 */
#include "desktop/commands/monitor_commands.hpp"

#include "controller/controller.hpp"
#include "controller/controller_texts.hpp"
#include "desktop/commands/command_helpers.hpp"
#include "desktop/commands/command_results.hpp"

namespace sorivane {
namespace {

using namespace command_helpers;

// Tells the page that the step count must be at least 1.
constexpr const char* kStepCountText = "步進次數必須至少為 1";

// Joins several lambdas into one visitor for std::visit. An alternative that no lambda accepts is
// a compile error, so a new kind of command cannot be forgotten.
template <class... Cases>
struct Overloaded : Cases... {
  using Cases::operator()...;
};

// Shared by list_monitors, which refreshes every time, and quick_monitors, which does so only when
// its cache is empty.
Body refresh_monitors_body(std::shared_ptr<Controller> controller) {
  return [controller = std::move(controller)] {
    return encoded(controller->refresh_monitors(), encode_monitor_list_response);
  };
}

// `id` and `percent`, and for set_brightness_single the optional `step`.
struct BrightnessRequest {
  std::shared_ptr<Controller> controller;
  std::string id;
  std::uint32_t percent = 0;
  // Stays at nearest unless a step count is given; set_brightness does not pass it on.
  Rounding rounding = Rounding::nearest();
};

Result<BrightnessRequest> read_brightness_request(CommandScope& scope) {
  auto controller = scope.controller();
  if (!controller) return fail(controller.error());
  auto id = scope.args.text("id");
  if (!id) return fail(id.error());
  // Accepts the full unsigned range; the limit of 100 is applied later, in brightness_command.
  auto percent = scope.args.whole_number("percent");
  if (!percent) return fail(percent.error());
  return BrightnessRequest{std::move(*controller), std::move(*id), *percent};
}

// `step`, the number of notches of the quick panel's wheel, moves a coarse monitor at least as many raw steps.
Result<BrightnessRequest> read_single_brightness_request(CommandScope& scope) {
  auto request = read_brightness_request(scope);
  if (!request) return request;
  auto steps = scope.args.optional_whole_number("step");
  if (!steps) return fail(steps.error());
  // With `step` absent or null, the request keeps its nearest rounding.
  if (!*steps) return request;
  // Zero is an error and not the same as an absent step. A `step` of 3 goes on to
  // Rounding::by_steps(3).
  if (**steps == 0) return fail(kStepCountText);
  request->rounding = Rounding::by_steps(**steps);
  return request;
}

// A percent above 100 is refused before any lock is asked for.
template <class Operation>
Result<AsyncPlan> brightness_command(Result<BrightnessRequest> request, Operation operation) {
  // Takes the reader's result whole, so a failed read is answered here and nothing reaches the
  // pool.
  if (!request) return fail(request.error());
  // 0 and 100 pass, 101 does not.
  if (request->percent > 100) return fail(controller_texts::kPercentOutOfRange);
  return on_pool([request = std::move(*request), operation] {
    return encoded(operation(*request.controller, request), encode_percentage_response);
  });
}

// A command on one monitor id: `id`, then the controller's operation on the pool.
template <class Operation>
Result<AsyncPlan> id_command(CommandScope& scope, Operation operation) {
  auto controller = scope.controller();
  if (!controller) return fail(controller.error());
  auto id = scope.args.text("id");
  if (!id) return fail(id.error());
  // `operation` is copied into the closure and runs later on another thread, so it must not refer
  // to `scope`.
  return on_pool(
      [controller = std::move(*controller), id = std::move(*id), operation] { return operation(*controller, id); });
}

// The operation of each kind, with the fields it hands on.
Status run_automation_command(Controller& controller, AutomationCommand command) {
  using C = AutomationCommand;
  // `command` is this function's own copy, so the lambdas can take its parts by mutable reference
  // and move the schedule and sync settings out of it.
  return std::visit(Overloaded{
                        [&](C::SaveScene& c) { return controller.save_scene(c.id, c.name); },
                        [&](C::RenameScene& c) { return controller.rename_scene(c.id, c.name); },
                        [&](C::DeleteScene& c) { return controller.delete_scene(c.id); },
                        [&](C::ApplyScene& c) { return controller.apply_scene(c.id); },
                        [&](C::SaveSchedule& c) { return controller.save_schedule(std::move(c.schedule)); },
                        [&](C::DeleteSchedule& c) { return controller.delete_schedule(c.id); },
                        [&](C::SetSync& c) { return controller.set_sync(std::move(c.sync)); },
                        [&](C::SetOsd& c) { return controller.set_osd(c.enabled); },
                        [&](C::PreviewOsd&) { return controller.preview_osd(); },
                    },
                    command.request);
}

}  // namespace

Result<AsyncPlan> list_monitors_command(CommandScope& scope) {
  auto controller = scope.controller();
  if (!controller) return fail(controller.error());
  return on_pool(refresh_monitors_body(std::move(*controller)));
}

Result<AsyncPlan> quick_monitors_command(CommandScope& scope) {
  auto controller = scope.controller();
  if (!controller) return fail(controller.error());
  // The cached list touches no hardware, so it is read here; only an empty cache needs a detection.
  auto cached = (*controller)->cached_monitors();
  // A failed cache read is answered as a failure; it does not fall back to a detection.
  if (!cached) return fail(cached.error());
  // A ready text skips the pool, and with it the lock. The table's when_detecting rule takes the
  // lock only for the refresh below.
  if (!cached->empty()) return AsyncPlan{encode_monitor_list_response(*cached)};
  return on_pool(refresh_monitors_body(std::move(*controller)));
}

Result<AsyncPlan> get_control_state_command(CommandScope& scope) {
  auto controller = scope.controller();
  if (!controller) return fail(controller.error());
  return on_pool([controller = std::move(*controller)] {
    return encoded(controller->snapshot(), encode_control_snapshot_response);
  });
}

Result<AsyncPlan> set_brightness_command(CommandScope& scope) {
  return brightness_command(read_brightness_request(scope), [](Controller& controller, const BrightnessRequest& r) {
    return controller.set_brightness_synced(r.id, r.percent);
  });
}

Result<AsyncPlan> set_brightness_single_command(CommandScope& scope) {
  // Differs from set_brightness in two ways: it reads the optional step, and it passes the
  // resulting rounding to an operation for this monitor alone.
  return brightness_command(read_single_brightness_request(scope),
                            [](Controller& controller, const BrightnessRequest& r) {
                              return controller.set_brightness_alone(r.id, r.percent, r.rounding);
                            });
}

Result<AsyncPlan> save_default_command(CommandScope& scope) {
  // Success answers null here, whereas restore_default answers with a percentage.
  return id_command(
      scope, [](Controller& controller, const std::string& id) { return null_when_done(controller.save_default(id)); });
}

Result<AsyncPlan> restore_default_command(CommandScope& scope) {
  return id_command(scope, [](Controller& controller, const std::string& id) {
    return encoded(controller.restore_default(id), encode_percentage_response);
  });
}

Result<AsyncPlan> restore_defaults_command(CommandScope& scope) {
  auto controller = scope.controller();
  if (!controller) return fail(controller.error());
  // The ids go to the controller in one call, and the single answer is a report instead of a
  // percentage. An empty list gets no special handling here.
  auto ids = scope.args.text_list("ids");
  if (!ids) return fail(ids.error());
  return on_pool([controller = std::move(*controller), ids = std::move(*ids)] {
    return encoded(controller->restore_defaults(ids), encode_restore_report_response);
  });
}

Result<AsyncPlan> set_auto_restore_command(CommandScope& scope) {
  auto controller = scope.controller();
  if (!controller) return fail(controller.error());
  // This command identifies its target by `key`, not by `id` as the brightness commands do.
  auto key = scope.args.text("key");
  if (!key) return fail(key.error());
  auto enabled = scope.args.flag("enabled");
  if (!enabled) return fail(enabled.error());
  return on_pool([controller = std::move(*controller), key = std::move(*key), enabled = *enabled] {
    return null_when_done(controller->update_auto_restore(key, enabled));
  });
}

Result<AsyncPlan> automation_command_command(CommandScope& scope) {
  auto controller = scope.controller();
  if (!controller) return fail(controller.error());
  auto command = scope.args.automation_command();
  if (!command) return fail(command.error());
  // The closure is mutable because running it moves the command out, so it is good for one run
  // only.
  return on_pool([controller = std::move(*controller), command = std::move(*command)]() mutable {
    return null_when_done(run_automation_command(*controller, std::move(command)));
  });
}

Result<AsyncPlan> get_osd_state_command(CommandScope& scope) {
  auto controller = scope.controller();
  if (!controller) return fail(controller.error());
  return on_pool([controller = std::move(*controller)] {
    // osd_state() gives an optional notice with no failure to pass on, so `encoded` does not fit
    // and the text is wrapped as a success directly.
    return Result<std::string>(encode_osd_state_response(controller->osd_state()));
  });
}

}  // namespace sorivane
