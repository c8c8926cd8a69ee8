#pragma once
// The tz database zones of the date library: the session's, and any by name for the tests of real
// transitions.
#include <memory>
#include <string_view>

#include "base/result.hpp"
#include "platform/local_time.hpp"

namespace sorivane {

// Fails when the system tz database has no zone of that name.
Result<std::unique_ptr<LocalTimeZone>> named_time_zone(std::string_view name);

// The zone the session runs in as the environment says now: TZ when it names a zone of the database, by
// its name or by the absolute path of its file, as the C library and GLib follow it, else the machine's
// (/etc/localtime), else UTC. The program keeps the first one it builds (system_local_time_zone).
std::unique_ptr<LocalTimeZone> session_local_time_zone();

}  // namespace sorivane
