/*
 * Turns the system clock's present instant into a local date and time in whole seconds: the C
 * library splits the instant into calendar fields, and these are put together again as a chrono
 * local time.
 */
#include "controller/local_clock.hpp"

#include <ctime>
#include <mutex>

namespace sorivane {
namespace {

// std::localtime shares one buffer; the mutex makes it safe for our threads on both targets.
std::tm local_calendar(std::time_t when) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const std::tm* calendar = std::localtime(&when);
  return calendar ? *calendar : std::tm{};
}

class SystemLocalClock final : public LocalClock {
 public:
  LocalDateTime now_local() const override {
    using namespace std::chrono;
    const std::tm tm = local_calendar(system_clock::to_time_t(system_clock::now()));
    // tm counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2.
    const local_days day{year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
                         static_cast<unsigned>(tm.tm_mday)};
    return LocalDateTime{day.time_since_epoch()} + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec};
  }
};

}  // namespace

const LocalClock& system_local_clock() {
  static const auto* clock = new SystemLocalClock();
  return *clock;
}

}  // namespace sorivane
