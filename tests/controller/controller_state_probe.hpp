#pragma once
// The tests' way into the controller's state, for what only other operations would set: the one friend the
// controller names.
#include <gtest/gtest.h>

#include <functional>

#include "controller/controller.hpp"
#include "controller/state_lock.hpp"

namespace sorivane {

class ControllerStateProbe {
 public:
  static void edit(Controller& controller, const std::function<void(ControllerState&)>& change) {
    auto state = controller.lock_state();
    ASSERT_TRUE(state.has_value());
    change(**state);
  }
  static ControllerState copy(Controller& controller) {
    auto state = controller.lock_state();
    return state ? **state : ControllerState{};
  }
};

}  // namespace sorivane
