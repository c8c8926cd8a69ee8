#pragma once
// The physical state of the keyboard, whatever window has the focus, for the held-key test. A poll never
// waits for another thread (the UI thread least of all), so callers may hold their own locks meanwhile.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace sorivane {

// A key in the platform's own numbering: a Windows virtual-key code, an X keysym.
using KeyCode = std::uint32_t;

enum class ModifierKey { ctrl, alt, shift, win };

// The keys of each modifier in one platform's numbering, as a key table lists them.
struct ModifierKeyCodes {
  std::span<const KeyCode> ctrl;
  std::span<const KeyCode> alt;
  std::span<const KeyCode> shift;
  std::span<const KeyCode> win;

  constexpr std::span<const KeyCode> of(ModifierKey modifier) const {
    switch (modifier) {
      case ModifierKey::ctrl:
        return ctrl;
      case ModifierKey::alt:
        return alt;
      case ModifierKey::shift:
        return shift;
      case ModifierKey::win:
        return win;
    }
    return {};
  }
};

class KeyStateSource {
 public:
  virtual ~KeyStateSource() = default;
  // The code of the key with this KeyboardEvent code value ("ArrowUp"), the one the shortcut service
  // registers; nothing for a name it cannot register.
  virtual std::optional<KeyCode> key_code(std::string_view name) const = 0;
  // The keys that make up the modifier: it is down when any of them is.
  virtual std::span<const KeyCode> modifier_keys(ModifierKey modifier) const = 0;
  virtual bool is_down(KeyCode code) = 0;
};

// The keyboard of this system; created on first use and never destroyed.
KeyStateSource& system_key_state();

}  // namespace sorivane
