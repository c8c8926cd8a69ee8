#pragma once
// The global-shortcut service: system-wide key combinations that reach the program whatever window has the
// focus. A held combination gives one press and, once its key is let go, one release (never the keyboard's
// auto-repeat), each carrying the value that was registered. The service never waits for the UI thread.
#include <functional>

#include "base/result.hpp"
#include "settings/accelerator.hpp"

namespace sorivane {

// Modifiers, key and id; equal exactly when all three are.
using Shortcut = Accelerator;

enum class ShortcutState { pressed, released };

// Called on the service's own thread, with none of the service's locks held.
using ShortcutHandler = std::function<void(const Shortcut&, ShortcutState)>;

class ShortcutService {
 public:
  virtual ~ShortcutService() = default;
  // Fails with the service's text when the combination cannot be taken (another program holds it).
  virtual Status register_shortcut(const Shortcut& shortcut) = 0;
  // Releases every shortcut the program registered.
  virtual Status unregister_all() = 0;
};

}  // namespace sorivane
