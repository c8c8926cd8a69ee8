/*
 * Puts a changed shortcut set into force with the shell first and saves it only afterwards, as
 * blocking work, so a set that cannot be registered is never stored. The set in force before is
 * read from a controller snapshot and carried through both stages, because a failed registration
 * and a failed save each put it back. The capture command is answered directly, without a plan.
 */
#include "desktop/commands/shortcut_commands.hpp"

#include "base/message.hpp"
#include "controller/controller.hpp"
#include "desktop/commands/command_helpers.hpp"
#include "desktop/commands/command_results.hpp"
#include "desktop/shortcuts/shortcut_registration.hpp"

namespace sorivane {
namespace {

struct ShortcutSet {
  bool enabled = false;
  Bindings bindings;
};

// The old set back after the new one could not be registered; the message says whether that worked too.
std::string restore_after_failed_registration(Shell& shell, Controller& controller, const ShortcutSet& old_set,
                                              const std::string& failure) {
  const Status restored = register_shortcuts(shell, old_set.enabled, old_set.bindings);
  std::string message = restored ? failure : format_message(kOldShortcutsLostTemplate, failure, restored.error());
  // The controller gets the same text as the caller, so the stored error state and the command's
  // answer agree.
  controller.set_shortcuts_error(message);
  return message;
}

}  // namespace

Result<AsyncPlan> set_shortcuts_command(CommandScope& scope) {
  auto controller = scope.controller();
  if (!controller) return fail(controller.error());
  auto enabled = scope.args.flag("enabled");
  if (!enabled) return fail(enabled.error());
  auto bindings = decode_bindings_arg(scope.args.payload());
  if (!bindings) return fail(bindings.error());

  auto snapshot = (*controller)->snapshot();
  if (!snapshot) return fail(std::move(snapshot.error()));
  const ShortcutSet old_set{snapshot->settings.shortcuts_enabled, snapshot->settings.bindings};
  // Bindings left out of the call mean no change: a call with only enabled=false keeps the old
  // bindings and switches just the flag.
  ShortcutSet new_set{*enabled, bindings->value_or(old_set.bindings)};
  if (auto valid = validate_bindings(new_set.bindings); !valid) return fail(std::move(valid.error()));

  Shell& shell = scope.shell;
  if (auto registered = register_shortcuts(shell, new_set.enabled, new_set.bindings); !registered)
    return fail(restore_after_failed_registration(shell, **controller, old_set, registered.error()));

  // The body runs after this function has returned, so both sets are copied into it; the shell is
  // held by reference and must outlive the plan.
  auto body = [&shell, controller = *controller, old_set, new_set]() -> Result<std::string> {
    Status saved;
    try {
      saved = controller->save_shortcuts(new_set.enabled, new_set.bindings);
    } catch (...) {
      // A save that breaks off unsaved leaves the old bindings on file: their keys must work again.
      (void)register_shortcuts(shell, old_set.enabled, old_set.bindings);
      throw;
    }
    if (!saved) {
      (void)register_shortcuts(shell, old_set.enabled, old_set.bindings);
      return fail(saved.error());
    }
    return std::string(kNullResponse);
  };
  auto then = [controller = *controller](std::string answer) -> Result<std::string> {
    // Clears what an earlier failed registration may have left behind.
    controller->set_shortcuts_error(std::nullopt);
    return answer;
  };
  return AsyncPlan{BlockingWork{std::move(body), std::move(then)}};
}

Result<std::string> capture_shortcuts_command(CommandScope& scope) {
  auto controller = scope.controller();
  if (!controller) return fail(controller.error());
  auto suspended = scope.args.flag("suspended");
  if (!suspended) return fail(suspended.error());
  return command_helpers::null_when_done(capture_shortcuts(scope.shell, **controller, *suspended));
}

}  // namespace sorivane
