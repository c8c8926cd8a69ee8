#pragma once
// What one command sees while it runs: the shell, the hardware-control lock, its name and its arguments.
// A command either answers at once (sync) or plans the work of its blocking body (async).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "base/poison_mutex.hpp"
#include "base/result.hpp"
#include "desktop/commands/command_arguments.hpp"
#include "shell/shell.hpp"

namespace sorivane {

class Controller;

struct CommandScope {
  Shell& shell;
  PoisonMutex& hardware_lock;
  std::string_view command;  // the table's name, alive for the whole process
  CommandArguments args;

  // The registered Controller, or the shell's not-managed failure naming the command.
  Result<std::shared_ptr<Controller>> controller() const;
};

// The body handed to the blocking pool; its JSON text answers the call unless `then` follows.
struct BlockingWork {
  std::move_only_function<Result<std::string>()> body;
  // Runs on the async thread after a successful body; its outcome answers the call instead.
  std::move_only_function<Result<std::string>(std::string)> then;
};

// An async command's first step on the async thread: the answer when it is known already (a cached list),
// or the work for the pool.
using AsyncPlan = std::variant<std::string, BlockingWork>;

using SyncCommand = Result<std::string> (*)(CommandScope&);
using AsyncCommand = Result<AsyncPlan> (*)(CommandScope&);

}  // namespace sorivane
