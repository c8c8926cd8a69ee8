#pragma once
// The 22 commands of the pages: name, how each is answered, whether its blocking body holds the
// hardware-control lock, and the function that runs it. Matching is byte-exact and case-sensitive.
#include <cstddef>
#include <span>
#include <string_view>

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
  CommandKind kind;
  CommandLock lock;
  // Exactly one is set for a routed command; neither while its operation is not part of the program yet,
  // so the page gets the shell's not-found answer instead of a fake success.
  SyncCommand sync = nullptr;
  AsyncCommand async = nullptr;

  bool routed() const { return sync != nullptr || async != nullptr; }
};

std::span<const CommandSpec> command_table();

// The command with exactly this name; null for any other. Allocates nothing: only names of the same
// length are compared.
const CommandSpec* find_command(std::string_view name);

}  // namespace sorivane
