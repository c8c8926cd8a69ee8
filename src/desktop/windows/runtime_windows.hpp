#pragma once
// The settings every window built at run time shares (the quick panel, the OSD, the identify windows):
// created hidden, borderless, kept above other windows, not resizable, not focused when created and
// without a taskbar button. Everything else stays at the shell's defaults.
#include <string>
#include <string_view>

#include "shell/window.hpp"

namespace sorivane {

inline WindowSpec runtime_window_spec(std::string_view label, std::string page, std::string title, LogicalSize inner) {
  WindowSpec config;
  config.label = label;
  config.page = std::move(page);
  config.title = std::move(title);
  config.inner_size = inner;
  config.visible = false;
  config.focused = false;
  config.resizable = false;
  config.decorations = false;
  config.always_on_top = true;
  config.skip_taskbar = true;
  return config;
}

}  // namespace sorivane
