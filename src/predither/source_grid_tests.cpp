// The moves between the canvas and the grids: the working preview drawn onto the canvas and
// read back gives the working pixels, in every pixel of the picture and none beyond it.
#include <gtest/gtest.h>

#include <memory>

#include "colour/colour.h"
#include "predither/predither.h"

namespace zavru::predither {
namespace {

// A distinct colour for every pixel of a picture up to 512 x 512.
std::int32_t patternColour(int x, int y, int seed) {
  return colour::pack((x * 7 + seed) & 0xFF, (y * 5 + x / 64 + seed) & 0xFF,
                      (x + y * 3 + seed * 11) & 0xFF);
}

TEST(SourceGridTest, DrawingThePreviewThenReadingTheCanvasGivesTheWorkingPixels) {
  auto work = std::make_unique<PackedGrid>();
  auto source = std::make_unique<PackedGrid>();
  for (int i = 0; i < GRID_PIXELS; ++i) (*work)[i] = patternColour(i % 300, i / 300, 9);
  (*work)[GRID_PIXELS] = 0x123456;  // the spare entry is not part of the picture
  Picture canvas(GRID_WIDTH, GRID_HEIGHT);
  drawWorkingPreview(*work, canvas);
  readCanvas(canvas, *source);
  for (int i = 0; i < GRID_PIXELS; ++i) ASSERT_EQ((*source)[i], (*work)[i]) << i;
  EXPECT_EQ((*source)[GRID_PIXELS], 0);
  for (int y = 0; y < GRID_HEIGHT; ++y) {
    for (int x = 0; x < GRID_WIDTH; ++x) {
      ASSERT_EQ(colour::fromDrawingColour(canvas.readPixel(x, y)), (*work)[x + y * GRID_WIDTH]);
    }
  }
}

}  // namespace
}  // namespace zavru::predither
