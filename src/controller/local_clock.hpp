#pragma once
// Wall-clock local date and time, behind a seam so tests fix "now".
#include <chrono>

namespace sorivane {

using LocalDateTime = std::chrono::local_time<std::chrono::seconds>;

class LocalClock {
 public:
  virtual ~LocalClock() = default;
  virtual LocalDateTime now_local() const = 0;
};

// The system clock seen in the machine's time zone; lives for the whole run.
const LocalClock& system_local_clock();

}  // namespace sorivane
