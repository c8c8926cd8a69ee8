#pragma once
// Reads a SimRig from its JSON description. A text field is either a string or an array of UTF-16 code
// units; a missing optional field means "none" (the call fails), a missing number or flag its default.
#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "platform/monitor/sim/sim_rig.hpp"

namespace sorivane {

// The error names the place of the fault, such as "desktop_monitors[0].rect: expected 4 numbers".
Result<SimRig> parse_sim_rig(std::string_view json_text);

// The error names the file as well.
Result<SimRig> load_sim_rig_file(const std::filesystem::path& path);

}  // namespace sorivane
