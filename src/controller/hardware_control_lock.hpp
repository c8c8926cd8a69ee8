#pragma once
// The one process-wide lock around monitor input and output. It guards no data: it keeps two DDC/CI or
// colour transactions from overlapping. Its owners are the command bodies, the hotkey batch and the
// automation tick; the controller never takes it, and takes its own state lock only inside it.
#include "base/poison_mutex.hpp"

namespace sorivane {

PoisonMutex& hardware_control_lock();

}  // namespace sorivane
