#pragma once

#include <cstdint>

namespace pirsel::platform {

// Positions and sizes in physical pixels, virtual-screen coordinates.
struct Position {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  Position position;
  Size size;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Monitor {
  Rect bounds;  // the monitor's full area, not its work area
  double scale_factor = 1.0;
};

}  // namespace pirsel::platform
