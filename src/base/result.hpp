#pragma once
// Every fallible operation returns its value or one user-facing text.
#include <expected>
#include <string>

namespace sorivane {

template <class T>
using Result = std::expected<T, std::string>;

using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace sorivane
