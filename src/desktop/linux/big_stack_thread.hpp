#pragma once
// A thread with a stack of a chosen size, which std::thread cannot ask for; run and joined at once.
#include <cstddef>
#include <functional>

#include "base/result.hpp"

namespace sorivane {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Runs the body on its own thread and waits for it. Fails with "unable to create thread with 8MiB stack"
// and the system's text when the thread cannot be started.
Status run_joined_with_stack(std::size_t stack_bytes, std::function<void()> body);

}  // namespace sorivane
