#pragma once
// The settings every window built at run time shares: hidden at first, no frame, kept above the others,
// not resizable, no taskbar button, and not focused when it appears.
#include <string>

#include "shell/window.hpp"

namespace sorivane {

inline WindowSpec runtime_window_spec(std::string label, std::string page, std::string title, LogicalSize inner) {
  WindowSpec spec;
  spec.label = std::move(label);
  spec.page = std::move(page);
  spec.title = std::move(title);
  spec.inner_size = inner;
  spec.visible = false;
  spec.focused = false;
  spec.resizable = false;
  spec.decorations = false;
  spec.always_on_top = true;
  spec.skip_taskbar = true;
  return spec;
}

}  // namespace sorivane
