#pragma once
// The 22 commands of the pages: name, whether its blocking body holds the hardware-control lock, and the
// function that runs it, whose type says how the call is answered. Matching is byte-exact and
// case-sensitive.
#include <span>
#include <string_view>
#include <variant>

#include "desktop/commands/command_scope.hpp"

namespace sorivane {

enum class CommandKind {
  sync,   // answered on the thread that delivers the call
  async,  // a task of the async runtime whose body runs on the blocking pool
};

enum class CommandLock {
  none,
  held,            // for the whole blocking body
  when_detecting,  // only when the body must detect the monitors
};

struct CommandSpec {
  std::string_view name;
  CommandLock lock;
  std::variant<SyncCommand, AsyncCommand> run;

  constexpr CommandKind kind() const {
    return std::holds_alternative<SyncCommand>(run) ? CommandKind::sync : CommandKind::async;
  }
};

std::span<const CommandSpec> command_table();

// The command with exactly this name; null for any other. Allocates nothing: only names of the same
// length are compared.
const CommandSpec* find_command(std::string_view name);

}  // namespace sorivane
