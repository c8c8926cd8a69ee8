#pragma once
// The one way from the pages into the core: matches a call's name against the command table and answers
// it exactly once, at once for the synchronous commands, from a task of the async runtime for the others.
#include "base/poison_mutex.hpp"
#include "shell/shell.hpp"

namespace sorivane {

class CommandRouter {
 public:
  explicit CommandRouter(PoisonMutex& hardware_lock) : hardware_lock_(&hardware_lock) {}

  // True when the name is a command of the table, which then answers the call; false leaves it unanswered
  // for the shell's not-found reply.
  bool operator()(Shell& shell, CommandCall& call) const;

 private:
  PoisonMutex* hardware_lock_;
};

// The router over the process-wide hardware-control lock.
bool invoke_handler(Shell& shell, CommandCall& call);

}  // namespace sorivane
