#pragma once
// What an MCCS capabilities string says about one VCP code.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace sorivane::emulation {

// The values that the string's vcp(...) group lists for `code`, as in "vcp(10 14(05 06 08))"; none when
// the group does not name the code or names it without values.
std::optional<std::vector<std::uint16_t>> listed_values(std::string_view capabilities, std::uint8_t code);

}  // namespace sorivane::emulation
