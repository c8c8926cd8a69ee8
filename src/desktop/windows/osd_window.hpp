#pragma once
// The OSD window "brightness-osd": found or built, sized to the notice, placed near the bottom of the
// primary monitor and shown with clicks passing through it.
#include <memory>

#include "base/result.hpp"
#include "controller/notices.hpp"
#include "shell/shell.hpp"

namespace sorivane {

WindowSpec osd_window_spec();

// The logical size that shows the notice: four rows at most, then one line for the rest.
LogicalSize osd_size(const OsdNotice& notice);

// The window, built hidden when there is none yet; the shell's text when the build fails.
Result<std::shared_ptr<Window>> ensure_osd_window(Shell& shell);

// Shows the notice, then tells every page (a failed send is ignored). The failure text of the first
// window step that failed.
Status show_osd(Shell& shell, const OsdNotice& notice);

// Hides the window when there is one; a failure is ignored.
void hide_osd(Shell& shell);

}  // namespace sorivane
