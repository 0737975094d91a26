#pragma once
// Positions and sizes, logical (scaled) or physical (device) pixels.

#include <cstdint>
#include <string>

namespace orvane::shell {

struct LogicalPosition {
  double x = 0;
  double y = 0;
};
struct LogicalSize {
  double width = 0;
  double height = 0;
};
struct PhysicalPosition {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};
struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct Monitor {
  std::string name;           // may be empty
  PhysicalPosition position;  // top-left corner
  PhysicalSize size;
  double scale_factor = 1.0;
};

}  // namespace orvane::shell
