// The pre-dither driver, the plain mapping and the ordered (Bayer) dither.
#include "predither/predither.h"

#include <algorithm>

#include "colour/colour.h"

namespace zavru::predither {

namespace {

// Rows a thread takes at a time: a cell row, twenty bands in the picture.
constexpr int BAND_ROWS = 8;

}  // namespace

void preDither(const PackedGrid& source, const Settings& settings, WorkingPicture& work,
               DiffusionPlanes& diffusion, Executor* executor) {
  std::copy_n(source.begin(), GRID_PIXELS, work.pixels.begin());
  work.palette = settings.palette;
  const bool byYuv = colour::mapsByYuv(settings.ditherMode, settings.perceptualPreDither);
  switch (settings.ditherMode) {
    case DitherMode::Untouched:
    case DitherMode::NoDither:
      ditherPlain(work, byYuv, executor);
      break;
    case DitherMode::Ordered:
      ditherOrdered(work, byYuv, executor);
      break;
    case DitherMode::CustomDispersion:
      ditherDispersion(work, diffusion, byYuv);
      break;
    case DitherMode::ErrorDiffusion:
      ditherDiffusion(work, diffusion, settings.diffusionStrength);
      break;
    case DitherMode::BalancedOrdered:
      ditherBalancedOrdered(work, executor);
      break;
  }
}

void ditherPlain(WorkingPicture& work, bool byYuv, Executor* executor) {
  shareRows(executor, GRID_HEIGHT, BAND_ROWS, [&](int first, int end) {
    const int i = first * GRID_WIDTH;
    const int count = (end - first) * GRID_WIDTH;
    colour::yuvOfPixels(&work.pixels[i], count, &work.y[i], &work.u[i], &work.v[i]);
    colour::mapToPalette(work, byYuv, first, end);
  });
}

void ditherOrdered(WorkingPicture& work, bool byYuv, Executor* executor) {
  shareRows(executor, GRID_HEIGHT, BAND_ROWS, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      const auto& thresholds = BAYER_MATRIX[y % 8];
      std::int32_t* row = &work.pixels[y * GRID_WIDTH];
      for (int x = 0; x < GRID_WIDTH; ++x) {
        // The whole threshold 0-63 comes off every component, so the picture also darkens.
        const std::int32_t t = thresholds[x % 8];
        const std::int32_t p = row[x];
        const std::int32_t r = std::max(colour::redOf(p) - t, 0);
        const std::int32_t g = std::max(colour::greenOf(p) - t, 0);
        const std::int32_t b = std::max(colour::blueOf(p) - t, 0);
        row[x] = colour::pack(r, g, b);
      }
      const int i = y * GRID_WIDTH;
      colour::yuvOfPixels(row, GRID_WIDTH, &work.y[i], &work.u[i], &work.v[i]);
    }
    colour::mapToPalette(work, byYuv, first, end);
  });
}

}  // namespace zavru::predither
