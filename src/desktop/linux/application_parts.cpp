/*
 * Builds the application context on a joined thread with a large stack, then turns it into plain
 * strings, sizes and callbacks for the shell. The asset callbacks keep pointing into the context,
 * which is why it is allocated once and left alive.
 */
#include "desktop/linux/application_parts.hpp"

#include <exception>

#include "app/app_context.hpp"
#include "app/permissions.hpp"
#include "desktop/linux/big_stack_thread.hpp"

namespace sorivane {
namespace {

constexpr const char* kContextFailedText = "building the application context failed";

// Without a default case a compiler can warn when an operation is added. Until such an operation
// gets its own case, it would fall through to the event_unlisten grant.
ShellOperationKind grant_kind(ShellOperation operation) {
  switch (operation) {
    case ShellOperation::app_version:
      return ShellOperationKind::app_version;
    case ShellOperation::event_listen:
      return ShellOperationKind::event_listen;
    case ShellOperation::event_unlisten:
      break;
  }
  return ShellOperationKind::event_unlisten;
}

ApplicationParts parts_of(const AppContext& context) {
  // The asset callbacks below capture this reference, so the context passed in must outlive the
  // returned parts; the names and the title are copied.
  const AssetStore& assets = context.assets;
  const WindowConfig& window = context.main_window;
  return ApplicationParts{
      .identifier = std::string(kIdentifier),
      .version = std::string(kVersionText),
      .security_policy = context.security_policy,
      .main_window = {std::string(window.label), std::string(window.page), std::string(window.title),
                      window.inner_size.width, window.inner_size.height, window.min_inner_size.width,
                      window.min_inner_size.height},
      .asset = [&assets](std::string_view path) { return assets.get(path); },
      .script_hashes = [&assets](std::string_view path) { return assets.script_hashes(path); },
      .allows = [](ShellOperation operation,
                   std::string_view label) { return shell_operation_granted(grant_kind(operation), label); },
  };
}

}  // namespace

Result<ApplicationParts> build_application_parts() {
  // Never destroyed: the shell serves the assets from it until the process ends.
  AppContext* context = nullptr;
  auto ran = run_joined_with_stack(kContextThreadStack, [&context] {
    try {
      context = new AppContext(build_context(AssetStore::embedded()));
    } catch (...) {
      // An exception must not leave the thread's entry function, so a failed build is turned into
      // a null pointer that the caller tests after the join.
      context = nullptr;
    }
  });
  if (!ran) return fail(ran.error());
  if (!context) return fail(kContextFailedText);
  return parts_of(*context);
}

}  // namespace sorivane
