// The pre-dither driver, the plain mapping and the ordered (Bayer) dither.
#include "predither/predither.h"

#include <algorithm>

#include "colour/colour.h"
#include "predither/working_yuv.h"

namespace zavru::predither {

void fillBayerMatrix(ConverterState& state) {
  // M1 = [0]; M2n = [[4 Mn, 4 Mn + 2], [4 Mn + 3, 4 Mn + 1]], grown in place up to 8 x 8.
  auto& m = state.bayerMatrix;
  m[0][0] = 0;
  for (int n = 1; n < 8; n *= 2) {
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const std::int32_t v = 4 * m[y][x];
        m[y][x] = v;
        m[y][x + n] = v + 2;
        m[y + n][x] = v + 3;
        m[y + n][x + n] = v + 1;
      }
    }
  }
}

void preDither(ConverterState& state) {
  std::copy_n(state.sourcePixels.begin(), GRID_PIXELS, state.workPixels.begin());
  switch (state.ditherMode) {
    case DitherMode::Untouched:
    case DitherMode::NoDither:
      ditherPlain(state);
      break;
    case DitherMode::Ordered:
      ditherOrdered(state);
      break;
    case DitherMode::CustomDispersion:
      ditherDispersion(state);
      break;
  }
  drawWorkingPreview(state);
}

void ditherPlain(ConverterState& state) {
  for (int i = 0; i < GRID_PIXELS; ++i) {
    const std::int32_t p = state.workPixels[i];
    setWorkingYuv(state, i, colour::redOf(p), colour::greenOf(p), colour::blueOf(p));
  }
  colour::mapToPalette(state);
}

void ditherOrdered(ConverterState& state) {
  for (int y = 0; y < GRID_HEIGHT; ++y) {
    const auto& thresholds = state.bayerMatrix[y % 8];
    for (int x = 0; x < GRID_WIDTH; ++x) {
      const int i = x + y * GRID_WIDTH;
      // The whole threshold 0-63 comes off every component, so the picture also darkens.
      const std::int32_t t = thresholds[x % 8];
      const std::int32_t p = state.workPixels[i];
      const std::int32_t r = std::max(colour::redOf(p) - t, 0);
      const std::int32_t g = std::max(colour::greenOf(p) - t, 0);
      const std::int32_t b = std::max(colour::blueOf(p) - t, 0);
      setWorkingYuv(state, i, r, g, b);
      state.workPixels[i] = colour::pack(r, g, b);
    }
  }
  colour::mapToPalette(state);
}

}  // namespace zavru::predither
