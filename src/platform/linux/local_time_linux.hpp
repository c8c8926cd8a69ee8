#pragma once
// The tz database zones of the date library, by name, for the tests of real transitions.
#include <memory>
#include <string_view>

#include "base/result.hpp"
#include "platform/local_time.hpp"

namespace sorivane {

// Fails when the system tz database has no zone of that name.
Result<std::unique_ptr<LocalTimeZone>> named_time_zone(std::string_view name);

}  // namespace sorivane
