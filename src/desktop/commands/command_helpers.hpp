#pragma once
// The small steps every command body shares: handing work to the pool and encoding its outcome.
#include <functional>
#include <string>
#include <utility>

#include "desktop/commands/command_results.hpp"
#include "desktop/commands/command_scope.hpp"

namespace sorivane::command_helpers {

using Body = std::move_only_function<Result<std::string>()>;

inline Result<AsyncPlan> on_pool(Body body) { return AsyncPlan{BlockingWork{std::move(body), {}}}; }

// The command's value encoded, or its failure text unchanged.
template <class T, class Encode>
Result<std::string> encoded(Result<T> value, Encode encode) {
  if (!value) return fail(std::move(value.error()));
  return encode(*value);
}

inline Result<std::string> null_when_done(const Status& status) {
  if (!status) return fail(status.error());
  return std::string(kNullResponse);
}

}  // namespace sorivane::command_helpers
