/*
 * Leaves the context untouched, so automation_allowed keeps the shell's default.
 */
#include "desktop/linux/gtk_context.hpp"

namespace sorivane {

void configure_automation(GtkShellContext&) {}

}  // namespace sorivane
