#include "desktop/commands/command_router.hpp"

#include <exception>
#include <variant>

#include "controller/hardware_control_lock.hpp"
#include "desktop/commands/command_table.hpp"

namespace sorivane {
namespace {

using Reply = std::shared_ptr<CommandReply>;

// Runs a step of a command; whatever it throws still answers the call, with the failed-task text.
template <class Step>
void guarded(const Reply& reply, std::string_view command, Step step) {
  try {
    step();
  } catch (const std::exception& error) {
    reply->reject(task_failure_text(std::string(command), std::string(error.what())));
  } catch (...) {
    reply->reject(task_failure_text(std::string(command), std::nullopt));
  }
}

using Body = std::move_only_function<Result<std::string>()>;

// The body between acquiring and releasing the lock. A poisoned lock is released again at once and the
// operation does not run; a body that throws leaves the lock poisoned for good.
Body under_lock(PoisonMutex& lock, Body body) {
  return [&lock, body = std::move(body)]() mutable -> Result<std::string> {
    auto guard = lock.lock();
    if (!guard) return fail(guard.error());
    return body();
  };
}

void run_on_pool(Shell& shell, PoisonMutex& lock, const CommandSpec& entry, BlockingWork work, Reply reply) {
  Body body = entry.lock == CommandLock::none ? std::move(work.body) : under_lock(lock, std::move(work.body));
  shell.runtime().spawn_blocking<Result<std::string>>(
      std::string(entry.name), std::move(body),
      [reply, name = entry.name, then = std::move(work.then)](TaskResult<Result<std::string>> outcome) mutable {
        guarded(reply, name, [&] {
          if (!outcome) return reply->reject(std::move(outcome.error().text));
          if (!*outcome) return reply->reject(std::move(outcome->error()));
          if (then) return reply->answer(then(std::move(**outcome)));
          reply->resolve(std::move(**outcome));
        });
      });
}

void start_async(Shell& shell, PoisonMutex& lock, const CommandSpec& entry, CallPayload payload, Reply reply) {
  // No handle is kept: the task always runs to its answer.
  shell.runtime().spawn([&shell, &lock, &entry, payload = std::move(payload), reply = std::move(reply)] {
    guarded(reply, entry.name, [&] {
      CommandScope scope{shell, lock, entry.name, CommandArguments(entry.name, payload)};
      auto plan = std::get<AsyncCommand>(entry.run)(scope);
      if (!plan) return reply->reject(std::move(plan.error()));
      if (auto* answer = std::get_if<std::string>(&*plan)) return reply->resolve(std::move(*answer));
      run_on_pool(shell, lock, entry, std::move(std::get<BlockingWork>(*plan)), reply);
    });
  });
}

void answer_now(Shell& shell, PoisonMutex& lock, const CommandSpec& entry, const CommandCall& call) {
  guarded(call.reply, entry.name, [&] {
    CommandScope scope{shell, lock, entry.name, CommandArguments(entry.name, call.payload)};
    call.reply->answer(std::get<SyncCommand>(entry.run)(scope));
  });
}

}  // namespace

bool CommandRouter::operator()(Shell& shell, CommandCall& call) const {
  const CommandSpec* entry = find_command(call.command);
  if (!entry) return false;
  if (entry->kind() == CommandKind::sync) {
    answer_now(shell, *hardware_lock_, *entry, call);
  } else {
    start_async(shell, *hardware_lock_, *entry, std::move(call.payload), call.reply);
  }
  return true;
}

bool invoke_handler(Shell& shell, CommandCall& call) { return CommandRouter(hardware_control_lock())(shell, call); }

}  // namespace sorivane
