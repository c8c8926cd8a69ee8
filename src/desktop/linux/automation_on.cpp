/*
 * Sets automation_allowed; a program links either this definition or the empty one.
 */
#include "desktop/linux/gtk_context.hpp"

namespace sorivane {

void configure_automation(GtkShellContext& context) { context.automation_allowed = true; }

}  // namespace sorivane
