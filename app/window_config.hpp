#pragma once
// The one window declared up front: the settings window "main".
#include <string_view>

#include "base/window_labels.hpp"

namespace sorivane {

struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// Only these settings are given; everything else is the shell's default for a window (visible, focused,
// resizable, maximizable, minimizable, closable, decorated, not centred, not always on top, and so on).
struct WindowConfig {
  std::string_view label;
  std::string_view page;  // relative to the application origin
  std::string_view title;
  WindowSize inner_size;
  WindowSize min_inner_size;
};

inline constexpr WindowConfig kMainWindow{
    .label = kMainWindowLabel,
    .page = "index.html",
    .title = "Sorivane",
    .inner_size = {640, 680},
    .min_inner_size = {420, 400},
};

}  // namespace sorivane
