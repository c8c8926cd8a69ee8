#pragma once
#include <cstdint>
#include <string_view>

namespace sorivane {

// The number after the last "DISPLAY" of a GDI device name (an optional "+", then decimal digits); 1 when
// there is no such number.
std::uint32_t display_number(std::string_view device_name);

}  // namespace sorivane
