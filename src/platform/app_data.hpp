#pragma once
// The per-user folder of the application: the roaming application data joined with its identifier.
#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace sorivane {

Result<std::filesystem::path> user_app_data_folder(std::string_view identifier);

}  // namespace sorivane
