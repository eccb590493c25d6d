// The canvas moves: a canvas of any size is read and drawn only where it has pixels.
#include <gtest/gtest.h>

#include <memory>

#include "colour/colour.h"
#include "predither/predither.h"

namespace zavru::predither {
namespace {

TEST(Canvas, OfAnySizeIsReadAndDrawnWhereItHasPixels) {
  auto work = std::make_unique<PackedGrid>();
  for (int i = 0; i < GRID_PIXELS; ++i) (*work)[i] = colour::pack(i % 256, (i / 272) % 256, 77);
  for (const auto& [w, h] : {std::pair{272, 160}, std::pair{100, 50}, std::pair{0, 0},
                             std::pair{400, 300}, std::pair{300, 20}}) {
    Picture canvas(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) canvas.plotPixel(x, y, 0x123456);
    drawWorkingPreview(*work, canvas);
    auto read = std::make_unique<PackedGrid>();
    read->fill(-1);
    readCanvas(canvas, *read);
    for (int y = 0; y < GRID_HEIGHT; ++y) {
      for (int x = 0; x < GRID_WIDTH; ++x) {
        const bool inside = x < w && y < h;
        ASSERT_EQ((*read)[x + y * GRID_WIDTH], inside ? (*work)[x + y * GRID_WIDTH] : 0)
            << w << " x " << h << " at " << x << ", " << y;
      }
    }
    // Beyond the grid, the canvas keeps its own pixels.
    if (w > GRID_WIDTH) {
      EXPECT_EQ(canvas.readPixel(GRID_WIDTH, 0), 0x123456u);
    }
    if (h > GRID_HEIGHT) {
      EXPECT_EQ(canvas.readPixel(0, GRID_HEIGHT), 0x123456u);
    }
    EXPECT_EQ((*read)[GRID_PIXELS], -1);  // the spare entry is never written
  }
}

}  // namespace
}  // namespace zavru::predither
