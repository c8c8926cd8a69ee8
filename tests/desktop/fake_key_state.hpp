#pragma once
// A keyboard for tests in Windows virtual-key codes: the keys the test holds down, changed from any thread.
#include <mutex>
#include <set>

#include "platform/keys/virtual_keys.hpp"

namespace sorivane::test {

class FakeKeyState final : public VirtualKeyState {
 public:
  bool is_down(KeyCode code) override {
    std::lock_guard lock(mutex_);
    return down_.contains(code);
  }
  void hold(std::set<KeyCode> codes) {
    std::lock_guard lock(mutex_);
    down_ = std::move(codes);
  }
  void release_all() { hold({}); }

 private:
  std::mutex mutex_;
  std::set<KeyCode> down_;
};

// Ctrl, Alt and the Up arrow: the default increase shortcut, held.
inline const std::set<KeyCode> kCtrlAltUp{0x11, 0x12, 0x26};

}  // namespace sorivane::test
