#pragma once
// Windows time zones by their registry key name ("W. Europe Standard Time"), for the tests of real
// transitions.
#include <memory>
#include <string_view>

#include "base/result.hpp"
#include "platform/local_time.hpp"

namespace sorivane {

// Fails when the system lists no zone with that key.
Result<std::unique_ptr<LocalTimeZone>> named_time_zone(std::wstring_view key);

}  // namespace sorivane
