// "Custom Dispersion": error diffusion with the Floyd-Steinberg weights 7, 3, 5 and 1
// sixteenths, on the three components separately.
#include <algorithm>

#include "colour/colour.h"
#include "colour/nearest.h"
#include "predither/predither.h"

namespace zavru::predither {

namespace {

std::int32_t clampComponent(std::int32_t v) { return std::clamp(v, 0, 255); }

// One component's share: the quotient is taken first, so an error below 16 in magnitude
// spreads nothing. The neighbours are linear offsets with no test of the column: at the end of
// a row they wrap onto the next one, and at x = 0 "below left" is the last pixel of the same
// row.
void spread(PackedGrid& plane, int i, std::int32_t error, std::int32_t chosenComponent) {
  const std::int32_t q = error / 16;  // truncated toward zero
  plane[i] = chosenComponent;
  plane[i + 1] = clampComponent(plane[i + 1] + 7 * q);
  plane[i + GRID_WIDTH - 1] = clampComponent(plane[i + GRID_WIDTH - 1] + 3 * q);
  plane[i + GRID_WIDTH] = clampComponent(plane[i + GRID_WIDTH] + 5 * q);
  plane[i + GRID_WIDTH + 1] = clampComponent(plane[i + GRID_WIDTH + 1] + q);
}

}  // namespace

void diffuseError(DiffusionPlanes& planes, std::int32_t colour, std::int32_t chosen, int x,
                  int y) {
  // Below right of (271, 158) is the spare entry 43 520; anything further would leave the grid.
  if (x < 0 || x >= GRID_WIDTH || y < 0 || y >= GRID_HEIGHT - 1) return;
  const int i = x + y * GRID_WIDTH;
  spread(planes.r, i, colour::redOf(colour) - colour::redOf(chosen),
         colour::redOf(chosen));
  spread(planes.g, i, colour::greenOf(colour) - colour::greenOf(chosen),
         colour::greenOf(chosen));
  spread(planes.b, i, colour::blueOf(colour) - colour::blueOf(chosen),
         colour::blueOf(chosen));
}

// diffuseError for every pixel of rows 0-158 in turn, with the pixel's palette colour written
// into the working grids at once. The pixels are visited in the order of their index, and the
// next one is the only neighbour whose share the next choice waits for: so that share is kept
// in registers (r, g, b) and goes into memory only for the pixel after the last.
//
// Rows 0-158 end as the colour the diffusion chose in either metric: the planes hold its
// components, whose Y, U, V are the entry's own and whose nearest entry, by either metric, is
// itself (the palette tables are built so, and a test holds them to it). Row 159 is mapped as
// the pass describes.
void ditherDispersion(WorkingPicture& work, DiffusionPlanes& diffusion, bool byYuv) {
  const Palette& palette = paletteOf(work.palette);
  const colour::PaletteLanes& lanes = colour::paletteLanesOf(work.palette);
  std::int32_t* const red = diffusion.r.data();
  std::int32_t* const green = diffusion.g.data();
  std::int32_t* const blue = diffusion.b.data();
  for (int i = 0; i < GRID_PIXELS; ++i) {
    const std::int32_t p = work.pixels[i];
    red[i] = colour::redOf(p);
    green[i] = colour::greenOf(p);
    blue[i] = colour::blueOf(p);
  }
  // The last row receives the errors of the row above but is never quantised here. The
  // diffusion always chooses by RGB.
  constexpr int LAST_ROW = GRID_PIXELS - GRID_WIDTH;
  constexpr int BELOW = GRID_WIDTH;
  std::int32_t r = red[0];
  std::int32_t g = green[0];
  std::int32_t b = blue[0];
  for (int i = 0; i < LAST_ROW; ++i) {
    const std::int32_t k = colour::nearestRgbIndex(lanes, r, g, b);
    const std::int32_t chosenR = palette.r[k];
    const std::int32_t chosenG = palette.g[k];
    const std::int32_t chosenB = palette.b[k];
    const std::int32_t qr = (r - chosenR) / 16;  // truncated toward zero
    const std::int32_t qg = (g - chosenG) / 16;
    const std::int32_t qb = (b - chosenB) / 16;
    red[i] = chosenR;
    green[i] = chosenG;
    blue[i] = chosenB;
    work.pixels[i] = palette.rgb[k];
    work.y[i] = palette.y[k];
    work.u[i] = palette.u[k];
    work.v[i] = palette.v[k];
    red[i + BELOW - 1] = clampComponent(red[i + BELOW - 1] + 3 * qr);
    green[i + BELOW - 1] = clampComponent(green[i + BELOW - 1] + 3 * qg);
    blue[i + BELOW - 1] = clampComponent(blue[i + BELOW - 1] + 3 * qb);
    red[i + BELOW] = clampComponent(red[i + BELOW] + 5 * qr);
    green[i + BELOW] = clampComponent(green[i + BELOW] + 5 * qg);
    blue[i + BELOW] = clampComponent(blue[i + BELOW] + 5 * qb);
    red[i + BELOW + 1] = clampComponent(red[i + BELOW + 1] + qr);
    green[i + BELOW + 1] = clampComponent(green[i + BELOW + 1] + qg);
    blue[i + BELOW + 1] = clampComponent(blue[i + BELOW + 1] + qb);
    // The next pixel has every other share already.
    r = clampComponent(red[i + 1] + 7 * qr);
    g = clampComponent(green[i + 1] + 7 * qg);
    b = clampComponent(blue[i + 1] + 7 * qb);
  }
  red[LAST_ROW] = r;
  green[LAST_ROW] = g;
  blue[LAST_ROW] = b;
  for (int i = LAST_ROW; i < GRID_PIXELS; ++i) {
    work.pixels[i] = colour::pack(red[i], green[i], blue[i]);
  }
  colour::yuvOfPixels(&work.pixels[LAST_ROW], GRID_WIDTH, &work.y[LAST_ROW], &work.u[LAST_ROW],
                      &work.v[LAST_ROW]);
  colour::mapToPalette(work, byYuv, GRID_HEIGHT - 1, GRID_HEIGHT);
}

}  // namespace zavru::predither
