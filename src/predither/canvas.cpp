// Moving pixels between the canvas and the grids.
#include <algorithm>

#include "colour/colour.h"
#include "predither/predither.h"

namespace zavru::predither {

// The canvas is 272 x 160; one of another size is read and drawn only where it has pixels, so
// that a caller's mistake costs pixels, never memory that is not the canvas's.
void readCanvas(const Picture& canvas, PackedGrid& source) {
  const int width = std::min(canvas.width(), GRID_WIDTH);
  const int height = std::min(canvas.height(), GRID_HEIGHT);
  for (int y = 0; y < GRID_HEIGHT; ++y) {
    for (int x = 0; x < GRID_WIDTH; ++x) {
      source[x + y * GRID_WIDTH] =
          x < width && y < height ? colour::fromDrawingColour(canvas.readPixel(x, y)) : 0;
    }
  }
}

void drawWorkingPreview(const PackedGrid& work, Picture& canvas) {
  const int width = std::min(canvas.width(), GRID_WIDTH);
  const int height = std::min(canvas.height(), GRID_HEIGHT);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      canvas.plotPixel(x, y, colour::toDrawingColour(work[x + y * GRID_WIDTH]));
    }
  }
}

}  // namespace zavru::predither
