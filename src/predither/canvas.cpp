// Moving pixels between the canvas and the grids.
#include <algorithm>

#include "colour/colour.h"
#include "predither/predither.h"

namespace zavru::predither {

// The canvas is 272 x 160; one of another size is read and drawn only where it has pixels, so
// that a caller's mistake costs pixels, never memory that is not the canvas's. Both go row by
// row over the picture's bytes (R, G, B), the components in the order the grids keep them.
void readCanvas(const Picture& canvas, PackedGrid& source) {
  const int width = std::min(canvas.width(), GRID_WIDTH);
  const int height = std::min(canvas.height(), GRID_HEIGHT);
  std::fill(source.begin(), source.begin() + GRID_PIXELS, 0);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* bytes = canvas.rgbData() + static_cast<std::size_t>(y) * canvas.width() * 3;
    std::int32_t* row = &source[y * GRID_WIDTH];
    for (int x = 0; x < width; ++x) {
      row[x] = colour::pack(bytes[3 * x], bytes[3 * x + 1], bytes[3 * x + 2]);
    }
  }
}

void drawWorkingPreview(const PackedGrid& work, Picture& canvas) {
  const int width = std::min(canvas.width(), GRID_WIDTH);
  const int height = std::min(canvas.height(), GRID_HEIGHT);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* bytes = canvas.rgbData() + static_cast<std::size_t>(y) * canvas.width() * 3;
    const std::int32_t* row = &work[y * GRID_WIDTH];
    for (int x = 0; x < width; ++x) {
      bytes[3 * x] = static_cast<std::uint8_t>(colour::redOf(row[x]));
      bytes[3 * x + 1] = static_cast<std::uint8_t>(colour::greenOf(row[x]));
      bytes[3 * x + 2] = static_cast<std::uint8_t>(colour::blueOf(row[x]));
    }
  }
}

}  // namespace zavru::predither
