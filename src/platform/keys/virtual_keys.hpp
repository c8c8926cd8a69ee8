#pragma once
// Key names to Windows virtual-key codes: the one table that both the Windows shortcut registration and
// the held-key test read, so the test always polls the key that Windows was asked to watch.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/key_state.hpp"

namespace sorivane {

// Nothing for a name the service cannot register ("F25").
std::optional<std::uint8_t> windows_virtual_key(std::string_view name);

// A key-state source in virtual-key codes; only the poll itself is left to the platform.
class VirtualKeyState : public KeyStateSource {
 public:
  std::optional<KeyCode> key_code(std::string_view name) const override;
  std::span<const KeyCode> modifier_keys(ModifierKey modifier) const override;
};

}  // namespace sorivane
