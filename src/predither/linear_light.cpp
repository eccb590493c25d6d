// "Error Diffusion" and "Balanced Ordered": the pre-dither modes that mix colours as light
// mixes. A pixel's colour is taken into linear light (where two pixels side by side look like
// the average of their light), moved there by the diffused error or the ordered threshold, and
// given the palette colour nearest to it in CIELAB (where distances follow what the eye sees).
//
// Every value that decides a colour is a float made by +, -, * and / (no fused operations:
// this library is built with -ffp-contract=off) and the tables of colour/lab.h, so the
// choices are the same natively and in WebAssembly.
#include <algorithm>

#include "colour/colour.h"
#include "colour/lab.h"
#include "predither/predither.h"

namespace zavru::predither {

namespace {

void setPixel(WorkingPicture& work, const Palette& palette, int i, std::int32_t k) {
  work.pixels[i] = palette.rgb[k];
  work.y[i] = palette.y[k];
  work.u[i] = palette.u[k];
  work.v[i] = palette.v[k];
}

// The Floyd-Steinberg weights: 7/16 to the next pixel of the row, 3/16, 5/16 and 1/16 to the
// three below (behind, under, ahead). On the quality benchmark's photos they beat the larger
// kernels (Jarvis-Judice-Ninke, Stucki, the three Sierras, Atkinson): at the distance the
// benchmark models, the eye blurs away the fine grain of the small kernel, while the wide ones
// leave coarser worms.
constexpr float AHEAD = 7.0f / 16.0f;
constexpr float BELOW_BEHIND = 3.0f / 16.0f;
constexpr float BELOW = 5.0f / 16.0f;
constexpr float BELOW_AHEAD = 1.0f / 16.0f;

// Balanced Ordered: how far the threshold moves a pixel, as a share of its own luminance Y (and
// a little more, so that the darkest tones are dithered too). The palette's steps in linear
// light grow with the brightness (black, dark grey, grey, light grey and white lie at 0, 0.06,
// 0.15, 0.30 and 1), so a threshold of one fixed size would either stipple the dark parts far
// too much or leave the light ones flat. Towards white the reach shrinks again, to
// ORDERED_TOP * (1 - Y): nothing lies beyond white to balance a darker pixel with, and white
// stays white. The values are the best of a grid of them on the quality benchmark's photos.
constexpr float ORDERED_SPREAD = 1.25f;
constexpr float ORDERED_FLOOR = 0.02f;
constexpr float ORDERED_TOP = 4.0f;

}  // namespace

void ditherDiffusion(WorkingPicture& work, DiffusionPlanes& scratch, std::int32_t strength) {
  const Palette& palette = paletteOf(work.palette);
  const colour::LinearLightTables& tables = colour::linearLightTables();
  const colour::LabPalette& lab = colour::labPaletteOf(work.palette);
  const float share = static_cast<float>(std::clamp(strength, MIN_DIFFUSION_STRENGTH,
                                                    MAX_DIFFUSION_STRENGTH)) /
                      100.0f;
  // The error is kept in linear light as X/Xn, Y/Yn, Z/Zn, a fixed linear mix of the linear
  // R, G and B: spreading it there is spreading the R, G, B error, and the next pixel's
  // CIELAB starts from it one step sooner. Two rows of it, the current one and the next, with
  // one spare entry at each end for the weights that fall outside the picture (they are
  // dropped).
  constexpr int ROW = DiffusionPlanes::ERROR_ROW;
  float* here = scratch.linearError.data();
  float* below = here + 3 * ROW;
  std::fill(scratch.linearError.begin(), scratch.linearError.end(), 0.0f);
  for (int y = 0; y < GRID_HEIGHT; ++y) {
    // Serpentine: even rows run left to right, odd rows right to left, the weights mirrored.
    const int step = y % 2 == 0 ? 1 : -1;
    const int first = y % 2 == 0 ? 0 : GRID_WIDTH - 1;
    std::fill(below, below + 3 * ROW, 0.0f);
    float aheadX = 0.0f;
    float aheadY = 0.0f;
    float aheadZ = 0.0f;
    for (int n = 0, x = first; n < GRID_WIDTH; ++n, x += step) {
      const int i = x + y * GRID_WIDTH;
      const int e = x + 1;  // the pixel's entry in the error rows
      const std::int32_t p = work.pixels[i];
      const colour::Xyz source =
          colour::xyzOfLinear(tables.linear[colour::redOf(p)], tables.linear[colour::greenOf(p)],
                              tables.linear[colour::blueOf(p)]);
      const float cx = (source.x + here[e]) + aheadX;
      const float cy = (source.y + here[ROW + e]) + aheadY;
      const float cz = (source.z + here[2 * ROW + e]) + aheadZ;
      const std::int32_t k = colour::nearestLabIndex(lab, colour::labOfXyz(tables, cx, cy, cz));
      setPixel(work, palette, i, k);
      // The whole error goes on, at the chosen share: nothing is cut or rounded away.
      const float errors[3] = {(cx - lab.x[k]) * share, (cy - lab.y[k]) * share,
                               (cz - lab.z[k]) * share};
      aheadX = errors[0] * AHEAD;
      aheadY = errors[1] * AHEAD;
      aheadZ = errors[2] * AHEAD;
      for (int c = 0; c < 3; ++c) {
        float* next = below + c * ROW;
        next[e - step] += errors[c] * BELOW_BEHIND;
        next[e] += errors[c] * BELOW;
        next[e + step] += errors[c] * BELOW_AHEAD;
      }
    }
    std::swap(here, below);
  }
}

void ditherBalancedOrdered(WorkingPicture& work, Executor* executor) {
  const Palette& palette = paletteOf(work.palette);
  const colour::LinearLightTables& tables = colour::linearLightTables();
  const colour::LabPalette& lab = colour::labPaletteOf(work.palette);
  // The Bayer thresholds 0-63 as (t + 1/2) / 64 - 1/2: -63/128 to 63/128, centred on zero, so
  // that the picture keeps its brightness.
  float centred[8][8];
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      centred[y][x] = (static_cast<float>(BAYER_MATRIX[y][x]) + 0.5f) / 64.0f - 0.5f;
    }
  }
  const float(&toY)[3] = colour::XYZ_OF_RGB[1];
  // Each pixel on its own: the rows in bands of a cell row, shared among the threads.
  shareRows(executor, GRID_HEIGHT, 8, [&](int firstRow, int endRow) {
    for (int y = firstRow; y < endRow; ++y) {
      const float(&thresholds)[8] = centred[y % 8];
      for (int x = 0; x < GRID_WIDTH; ++x) {
        const int i = x + y * GRID_WIDTH;
        const std::int32_t p = work.pixels[i];
        const float r = tables.linear[colour::redOf(p)];
        const float g = tables.linear[colour::greenOf(p)];
        const float b = tables.linear[colour::blueOf(p)];
        const float luminance = toY[0] * r + toY[1] * g + toY[2] * b;
        // The same offset on all three components: the threshold moves the pixel along the
        // grey axis only, and a grey stays grey.
        const float reach =
            std::min(luminance + ORDERED_FLOOR, ORDERED_TOP * (1.0f - luminance));
        const float offset = thresholds[x % 8] * ORDERED_SPREAD * reach;
        const colour::Lab shifted =
            colour::labOfLinear(tables, r + offset, g + offset, b + offset);
        setPixel(work, palette, i, colour::nearestLabIndex(lab, shifted));
      }
    }
  });
}

}  // namespace zavru::predither
