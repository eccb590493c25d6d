#pragma once
// The artwork the program carries: the title banner and the window icon (drawn by
// artwork/draw_artwork.py, embedded at build time).
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/picture.h"

namespace zavru {

inline constexpr int BANNER_WIDTH = 579;
inline constexpr int BANNER_HEIGHT = 64;

// The PNG file image of the banner, 579 x 64 with an 8-bit palette.
std::span<const std::uint8_t> bannerPng();
// The window icon as a BMP file image, 50 x 50 at 24 bits per pixel.
std::span<const std::uint8_t> iconBmp();

// Decodes the banner. Should that fail, the banner is black, at its own size, so the window
// still opens with every control in its place.
platform::Picture decodeBanner();

}  // namespace zavru
