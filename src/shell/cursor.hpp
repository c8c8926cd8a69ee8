#pragma once
// Where the mouse pointer is, in physical screen pixels, and which desktop monitor holds it. A reading never
// waits for the UI thread.
#include <cstdint>
#include <optional>

#include "shell/geometry.hpp"

namespace sorivane {

struct CursorReading {
  // Nothing when the position could not be read.
  std::optional<PhysPoint> point;
  // The platform's handle of the monitor under the point; nothing off every monitor or without a point.
  std::optional<std::uintptr_t> monitor;
  bool operator==(const CursorReading&) const = default;
};

class CursorProbe {
 public:
  virtual ~CursorProbe() = default;
  virtual CursorReading read_cursor() = 0;
};

}  // namespace sorivane
