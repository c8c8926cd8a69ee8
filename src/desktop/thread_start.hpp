#pragma once
// Starting the desktop layer's threads. A thread the system refuses is reported as "failed to spawn thread"
// with the system's description; where the start cannot do without the thread, that is a fatal stop.
#include <functional>

#include "base/result.hpp"

namespace sorivane {

// Started and detached at once, never joined; the failure text when the system refuses it. The body must
// not throw.
Status spawn_detached(std::move_only_function<void()> body);

// Runs a start of threads the program cannot do without; a refused thread stops the process.
void start_or_stop(const std::function<void()>& start);

// spawn_detached for a thread the start cannot do without.
void spawn_detached_or_stop(std::move_only_function<void()> body);

}  // namespace sorivane
