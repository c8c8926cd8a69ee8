// The parts of LockedFile that are the same on every system.
#include "platform/locked_file_faults.hpp"

#include <utility>

namespace sorivane {
namespace {

// With a patience of 50 ms the file is tried at about 0, 20, 40 and 60 ms.
constexpr Clock::Duration kRetryInterval = std::chrono::milliseconds(20);

thread_local std::optional<OsError> injected_close_failure;

}  // namespace

FileResult<LockedFile> open_locked_file_patiently(const std::filesystem::path& path, LockedFileMode mode, Clock& clock,
                                                  Clock::Duration patience) {
  const Clock::TimePoint deadline = clock.now() + patience;
  for (;;) {
    auto file = LockedFile::open(path, mode);
    // The deadline is checked after a try, so zero patience still gives one, and an error other
    // than a held file returns at once.
    if (file || !is_held_elsewhere(file.error()) || clock.now() >= deadline) return file;
    clock.sleep_for(kRetryInterval);
  }
}

void fail_next_locked_file_close(OsError error) { injected_close_failure = error; }

// The exchange empties the slot, so one request fails one close.
std::optional<OsError> take_injected_close_failure() { return std::exchange(injected_close_failure, std::nullopt); }

}  // namespace sorivane
