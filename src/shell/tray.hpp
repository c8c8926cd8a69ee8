#pragma once
// The tray icon with its menu, and what it reports.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sorivane {

class Shell;

struct TrayMenuItem {
  std::string id;
  std::string text;
};

struct TraySpec {
  // Straight-alpha RGBA, rows top to bottom.
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  // Off when the left click has a job of its own.
  bool menu_on_left_click = true;
};

struct TrayEvent {
  enum class Kind { click, double_click, pointer_entered, pointer_moved, pointer_left };
  enum class Button { left, right, middle };
  enum class ButtonState { down, up };

  Kind kind = Kind::click;
  Button button = Button::left;
  ButtonState state = ButtonState::up;
  // Pointer position in physical screen pixels.
  double x = 0;
  double y = 0;
};

struct TrayHandlers {
  std::function<void(Shell&, const TrayEvent&)> icon_event;
  std::function<void(Shell&, std::string_view item_id)> menu_event;
};

}  // namespace sorivane
