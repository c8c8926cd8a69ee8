// The system's key state on Windows: the virtual-key table behind it, and GetAsyncKeyState answering for a
// keyboard nobody touches.
#include <gtest/gtest.h>

#include "platform/key_state.hpp"

namespace sorivane {
namespace {

TEST(Win32KeyState, PollsTheRegisteredCodesAndNothingIsHeld) {
  KeyStateSource& keys = system_key_state();
  EXPECT_EQ(keys.key_code("ArrowUp"), KeyCode{0x26});
  EXPECT_EQ(keys.key_code("F25"), std::nullopt);
  ASSERT_EQ(keys.modifier_keys(ModifierKey::win).size(), 2u);
  for (KeyCode code : {KeyCode{0x26}, KeyCode{0x41}, KeyCode{0x11}, KeyCode{0x5B}}) EXPECT_FALSE(keys.is_down(code));
}

}  // namespace
}  // namespace sorivane
