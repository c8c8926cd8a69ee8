#pragma once
// Inside the platform layer: the close failure a test asked for, taken once by LockedFile::close.
#include <optional>

#include "platform/files.hpp"

namespace sorivane {

std::optional<OsError> take_injected_close_failure();

}  // namespace sorivane
