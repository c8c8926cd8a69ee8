#pragma once
// The GTK shell's start-up description of this application.
#include "desktop/linux/application_parts.hpp"
#include "shell/gtk/gtk_shell.hpp"

namespace sorivane {

GtkShellContext gtk_shell_context(ApplicationParts parts);

// The test build lets WebKitWebDriver drive the windows; the shipped build never does.
void configure_automation(GtkShellContext& context);

}  // namespace sorivane
