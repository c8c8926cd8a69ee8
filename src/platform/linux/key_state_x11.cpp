// The held-key test on X11: XQueryKeymap on a display connection of its own, so a poll never waits for
// the UI thread's connection or its event loop.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <array>
#include <mutex>

#include "platform/key_state.hpp"
#include "platform/linux/x11_keysyms.hpp"

namespace sorivane {
namespace {

constexpr std::array<KeyCode, 2> kCtrl{XK_Control_L, XK_Control_R};
constexpr std::array<KeyCode, 2> kAlt{XK_Alt_L, XK_Alt_R};
constexpr std::array<KeyCode, 2> kShift{XK_Shift_L, XK_Shift_R};
constexpr std::array<KeyCode, 2> kWin{XK_Super_L, XK_Super_R};
constexpr ModifierKeyCodes kModifierKeys{kCtrl, kAlt, kShift, kWin};

// Codes are keysyms; each poll maps the keysym to the server's keycode and reads its bit.
class X11KeyState final : public KeyStateSource {
 public:
  std::optional<KeyCode> key_code(std::string_view name) const override {
    if (auto keysym = x11_keysym(name)) return static_cast<KeyCode>(*keysym);
    return std::nullopt;
  }

  std::span<const KeyCode> modifier_keys(ModifierKey modifier) const override { return kModifierKeys.of(modifier); }

  bool is_down(KeyCode code) override {
    std::lock_guard lock(mutex_);
    Display* display = connection();
    if (display == nullptr) return false;
    const ::KeyCode keycode = XKeysymToKeycode(display, code);
    if (keycode == 0) return false;
    std::array<char, 32> keys{};
    XQueryKeymap(display, keys.data());
    return (static_cast<unsigned char>(keys[keycode / 8]) >> (keycode % 8) & 1U) != 0;
  }

 private:
  // Opened on the first poll; without an X server nothing is ever down.
  Display* connection() {
    if (!tried_) {
      tried_ = true;
      display_ = XOpenDisplay(nullptr);
    }
    return display_;
  }

  std::mutex mutex_;
  bool tried_ = false;
  Display* display_ = nullptr;
};

}  // namespace

KeyStateSource& system_key_state() {
  static auto* source = new X11KeyState();  // never destroyed: detached threads poll it
  return *source;
}

}  // namespace sorivane
