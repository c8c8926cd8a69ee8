/*
 * Looks the controller up in the shell's state on each call and turns its absence into a failure.
 */
#include "desktop/commands/command_scope.hpp"

#include "base/message.hpp"
#include "controller/controller.hpp"

namespace sorivane {

Result<std::shared_ptr<Controller>> CommandScope::controller() const {
  auto found = shell.state().get<Controller>();
  if (!found) return fail(format_message("state not managed for command {}: Controller is not registered", command));
  return found;
}

}  // namespace sorivane
