#pragma once
// One-shot and long-running threads of the desktop layer: started, detached at once, never joined.
#include <functional>

#include "base/result.hpp"

namespace sorivane {

// The failure text when the system refuses the thread. The body must not throw.
Status spawn_detached(std::move_only_function<void()> body);

// For the threads the start cannot do without: the process stops with "failed to spawn thread".
void spawn_detached_or_stop(std::move_only_function<void()> body);

}  // namespace sorivane
