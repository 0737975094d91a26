/*
 * Builds the window icon's pixel buffer at compile time by writing the same four R, G, B, A bytes
 * into every pixel, and hands out a read-only view of it.
 */
#include "config/window_icon.h"

#include <array>
#include <cstddef>

namespace orvane {
namespace {

constexpr std::size_t kBytes = kWindowIconSize * kWindowIconSize * 4;

constexpr std::array<uint8_t, kBytes> solid_icon() {
  std::array<uint8_t, kBytes> pixels{};
  for (std::size_t i = 0; i < kBytes; i += 4) {
    pixels[i] = 0x29;
    pixels[i + 1] = 0x62;
    pixels[i + 2] = 0xFF;
    pixels[i + 3] = 0xFF;
  }
  return pixels;
}

constexpr std::array<uint8_t, kBytes> kIcon = solid_icon();

}  // namespace

std::span<const uint8_t> window_icon_rgba() { return kIcon; }

}  // namespace orvane
