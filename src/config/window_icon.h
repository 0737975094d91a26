#pragma once
// The icon every window of the program shows: 32 x 32 pixels, 8-bit RGBA, solid #2962FF.

#include <cstdint>
#include <span>

namespace orvane {

inline constexpr int kWindowIconSize = 32;

// 4,096 bytes of constant data, rows top to bottom, R G B A per pixel.
std::span<const uint8_t> window_icon_rgba();

}  // namespace orvane
