// The pre-dither driver, the plain mapping and the ordered (Bayer) dither.
#include "predither/predither.h"

#include <algorithm>

#include "colour/colour.h"
#include "predither/working_yuv.h"

namespace zavru::predither {

void preDither(const PackedGrid& source, const Settings& settings, WorkingPicture& work,
               DiffusionPlanes& diffusion) {
  std::copy_n(source.begin(), GRID_PIXELS, work.pixels.begin());
  work.palette = settings.palette;
  const bool byYuv = colour::mapsByYuv(settings.ditherMode, settings.perceptualPreDither);
  switch (settings.ditherMode) {
    case DitherMode::Untouched:
    case DitherMode::NoDither:
      ditherPlain(work, byYuv);
      break;
    case DitherMode::Ordered:
      ditherOrdered(work, byYuv);
      break;
    case DitherMode::CustomDispersion:
      ditherDispersion(work, diffusion, byYuv);
      break;
    case DitherMode::ErrorDiffusion:
      ditherDiffusion(work, diffusion, settings.diffusionStrength);
      break;
    case DitherMode::BalancedOrdered:
      ditherBalancedOrdered(work);
      break;
  }
}

void ditherPlain(WorkingPicture& work, bool byYuv) {
  for (int i = 0; i < GRID_PIXELS; ++i) {
    const std::int32_t p = work.pixels[i];
    setWorkingYuv(work, i, colour::redOf(p), colour::greenOf(p), colour::blueOf(p));
  }
  colour::mapToPalette(work, byYuv);
}

void ditherOrdered(WorkingPicture& work, bool byYuv) {
  for (int y = 0; y < GRID_HEIGHT; ++y) {
    const auto& thresholds = BAYER_MATRIX[y % 8];
    for (int x = 0; x < GRID_WIDTH; ++x) {
      const int i = x + y * GRID_WIDTH;
      // The whole threshold 0-63 comes off every component, so the picture also darkens.
      const std::int32_t t = thresholds[x % 8];
      const std::int32_t p = work.pixels[i];
      const std::int32_t r = std::max(colour::redOf(p) - t, 0);
      const std::int32_t g = std::max(colour::greenOf(p) - t, 0);
      const std::int32_t b = std::max(colour::blueOf(p) - t, 0);
      setWorkingYuv(work, i, r, g, b);
      work.pixels[i] = colour::pack(r, g, b);
    }
  }
  colour::mapToPalette(work, byYuv);
}

}  // namespace zavru::predither
