#pragma once
// Pictures of the shapes the limits allow (16 x 4 194 304, 4 194 304 x 16, 8192 x 8192, ...),
// made in memory as the tests and benchmarks need them and never stored: an RGB PNG
// whose pixels repeat every 256 columns and 128 rows, so that zlib finds the repeats (a narrow
// picture's rows within its window) and even the largest compresses to a megabyte or two.
#include <cstdint>
#include <vector>

namespace zavru::platform::testing {

// The pattern's colour at (x, y): R, G, B.
void shapeColour(std::uint64_t x, std::uint64_t y, std::uint8_t rgb[3]);

enum class ShapeKind {
  Rgb8,
  Rgba16,          // 16-bit samples and alpha, from the pattern
  InterlacedRgb8,  // Adam7
};

// A width x height PNG of the pattern, with an EXIF orientation when it is not 0.
std::vector<std::uint8_t> shapePng(std::uint32_t width, std::uint32_t height, int orientation = 0,
                                   ShapeKind kind = ShapeKind::Rgb8);

}  // namespace zavru::platform::testing
