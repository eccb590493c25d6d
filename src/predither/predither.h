#pragma once
// Pre-dithering: the source grid reduced to the sixteen C64 colours in one of four modes,
// giving the working picture the conversion works on. Also the two moves between the canvas
// (an off-screen picture) and the grids.
#include <array>
#include <cstdint>

#include "core/executor.h"
#include "core/grid.h"
#include "core/picture.h"
#include "core/settings.h"

namespace zavru::predither {

using BayerMatrix = std::array<std::array<std::int32_t, 8>, 8>;  // [y mod 8][x mod 8]

// The 8 x 8 Bayer index matrix, thresholds 0-63:
// M1 = [0]; M2n = [[4 Mn, 4 Mn + 2], [4 Mn + 3, 4 Mn + 1]], grown in place up to 8 x 8.
constexpr BayerMatrix makeBayerMatrix() {
  BayerMatrix m{};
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
  return m;
}
inline constexpr BayerMatrix BAYER_MATRIX = makeBayerMatrix();

// Scratch of the error diffusions, which the caller owns: the three component planes of the
// "Custom Dispersion" pass, and the two rows of linear-light error (three components each, one
// spare entry at either end) that "Error Diffusion" carries.
struct DiffusionPlanes {
  PackedGrid r{};
  PackedGrid g{};
  PackedGrid b{};
  static constexpr int ERROR_ROW = GRID_WIDTH + 2;
  std::array<float, 2 * 3 * ERROR_ROW> linearError{};
};

// source (entries 0-43 519) -> work by settings.ditherMode; settings.perceptualPreDither picks
// the palette mapping's metric of the four combo box modes, settings.palette the colours (and
// becomes work.palette), settings.diffusionStrength the share of Error Diffusion. Only the two
// error diffusions use the scratch. With an executor the modes that treat each pixel on its own
// (Untouched, No Dither, Ordered, Balanced Ordered) share the picture's rows among its threads;
// the error diffusions go from pixel to pixel on the calling thread. The grids are the same
// with or without one.
void preDither(const PackedGrid& source, const Settings& settings, WorkingPicture& work,
               DiffusionPlanes& diffusion, Executor* executor = nullptr);

// The passes on their own, each on work.pixels as copied from the source. byYuv: see
// colour::mapsByYuv.
// Untouched and NoDither: the planes from the pixels, then the palette mapping.
void ditherPlain(WorkingPicture& work, bool byYuv, Executor* executor = nullptr);
// Ordered: the whole Bayer threshold comes off all three components, then the mapping.
void ditherOrdered(WorkingPicture& work, bool byYuv, Executor* executor = nullptr);
// CustomDispersion: error diffusion over rows 0-158 choosing by RGB, then the mapping.
void ditherDispersion(WorkingPicture& work, DiffusionPlanes& diffusion, bool byYuv);
// ErrorDiffusion: serpentine Floyd-Steinberg error diffusion in linear light over all rows,
// each pixel the palette colour nearest in CIELAB; strength 0-100 is the per cent of each
// pixel's error passed on (0: every pixel its nearest colour). The planes hold the chosen
// entries' Y, U, V; perceptualPreDither plays no part.
void ditherDiffusion(WorkingPicture& work, DiffusionPlanes& scratch, std::int32_t strength);
// BalancedOrdered: the Bayer threshold centred on zero, scaled to the pixel's luminance, added
// in linear light to all three components, then the colour nearest in CIELAB. Planes as above.
void ditherBalancedOrdered(WorkingPicture& work, Executor* executor = nullptr);
// Sets pixel (x, y) of the three diffusion planes to chosen and spreads colour - chosen to
// its neighbours. x 0-271, y 0-158; other positions are ignored.
void diffuseError(DiffusionPlanes& planes, std::int32_t colour, std::int32_t chosen, int x,
                  int y);

// canvas -> source (entries 0-43 519). The canvas is 272 x 160.
void readCanvas(const Picture& canvas, PackedGrid& source);
// work -> canvas, the working preview.
void drawWorkingPreview(const PackedGrid& work, Picture& canvas);

}  // namespace zavru::predither
