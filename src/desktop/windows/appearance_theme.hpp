#pragma once
// The window theme that stands for a saved appearance: "system" leaves the window to the system's theme.
#include "settings/records.hpp"
#include "shell/window.hpp"

namespace sorivane {

constexpr Theme theme_for(Appearance appearance) {
  switch (appearance) {
    case Appearance::light:
      return Theme::light;
    case Appearance::dark:
      return Theme::dark;
    case Appearance::system:
      break;
  }
  return Theme::none;
}

}  // namespace sorivane
