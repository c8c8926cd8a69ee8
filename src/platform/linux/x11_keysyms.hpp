#pragma once
// Key names to X keysyms: the one table that both the X11 shortcut grabs and the held-key test read.
#include <optional>
#include <string_view>

namespace sorivane {

// Nothing for a name the service cannot grab ("F25").
std::optional<unsigned long> x11_keysym(std::string_view name);

}  // namespace sorivane
