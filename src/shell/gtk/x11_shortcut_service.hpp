#pragma once
// Global shortcuts on X11: passive key grabs on the root window through a display connection and an event
// thread of the service's own, so neither registering nor delivering ever waits for the UI thread.
#include <memory>

#include "base/result.hpp"
#include "shell/shortcut_service.hpp"

namespace sorivane {

// Fails without an X server. The handler runs on the service's thread.
Result<std::shared_ptr<ShortcutService>> open_x11_shortcut_service(ShortcutHandler handler);

}  // namespace sorivane
