#include <windows.h>

#include "platform/keys/virtual_keys.hpp"

namespace sorivane {
namespace {

// GetAsyncKeyState reads the physical state whatever window has the focus; the high bit means down.
class AsyncKeyState final : public VirtualKeyState {
 public:
  bool is_down(KeyCode code) override {
    return (static_cast<unsigned short>(GetAsyncKeyState(static_cast<int>(code))) & 0x8000U) != 0;
  }
};

}  // namespace

KeyStateSource& system_key_state() {
  static auto* source = new AsyncKeyState();  // never destroyed: detached threads poll it
  return *source;
}

}  // namespace sorivane
