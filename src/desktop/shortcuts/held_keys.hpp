#pragma once
// Whether a shortcut's combination is still physically held: its main key down and Ctrl, Alt, Shift and
// Win down exactly as the shortcut asks, no more and no fewer. Stateless; callers may hold their locks.
#include "platform/key_state.hpp"
#include "shell/shortcut_service.hpp"

namespace sorivane {

bool shortcut_still_down(const Shortcut& shortcut, KeyStateSource& keys);

}  // namespace sorivane
