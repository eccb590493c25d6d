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
// into the working grids at once. Two things make it fast while every value stays the same:
//
// - The pixels are visited in the order of their index, and the next one is the only neighbour
//   whose share the next choice waits for: that share is kept in registers (r, g, b).
// - The shares a row passes to the row below are added once the row is done, a whole row at a
//   time (a loop the compiler turns into vector code), in the order the pixels gave them:
//   entry x of the row below takes its share from pixel x - 1, then x, then x + 1. Adding
//   nothing to a component changes nothing (it is always within 0-255), so the ends of the row
//   run the same loop with a share of 0 beyond them. The shares that wrap round the end of a
//   row (the pixel after the last of a row, the one below right of it, and below left of the
//   first pixel, which is the last of its own row) are added where the pixel order puts them.
//
// Rows 0-158 end as the colour the diffusion chose in either metric: the planes hold its
// components, whose Y, U, V are the entry's own and whose nearest entry, by either metric, is
// itself (the palette tables are built so, and a test holds them to it). Row 159 is mapped as
// the pass describes.
void ditherDispersion(WorkingPicture& work, DiffusionPlanes& diffusion, bool byYuv) {
  const Palette& palette = paletteOf(work.palette);
  const colour::PaletteLanes& lanes = colour::paletteLanesOf(work.palette);
  std::int32_t* const planes[3] = {diffusion.r.data(), diffusion.g.data(), diffusion.b.data()};
  std::int32_t* const red = planes[0];
  std::int32_t* const green = planes[1];
  std::int32_t* const blue = planes[2];
  for (int i = 0; i < GRID_PIXELS; ++i) {
    const std::int32_t p = work.pixels[i];
    red[i] = colour::redOf(p);
    green[i] = colour::greenOf(p);
    blue[i] = colour::blueOf(p);
  }
  // The quotients of the row being diffused: pixel x's at x + 1, none beyond either end.
  std::int32_t shares[3][GRID_WIDTH + 2] = {};
  constexpr int W = GRID_WIDTH;
  std::int32_t r = red[0];
  std::int32_t g = green[0];
  std::int32_t b = blue[0];
  // The last row receives the errors of the row above but is never quantised here. The
  // diffusion always chooses by RGB.
  for (int y = 0; y < GRID_HEIGHT - 1; ++y) {
    const int row = y * W;
    for (int x = 0; x < W; ++x) {
      const int i = row + x;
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
      shares[0][x + 1] = qr;
      shares[1][x + 1] = qg;
      shares[2][x + 1] = qb;
      if (x == 0) {
        // Below left of the first pixel is the last of the same row.
        red[i + W - 1] = clampComponent(red[i + W - 1] + 3 * qr);
        green[i + W - 1] = clampComponent(green[i + W - 1] + 3 * qg);
        blue[i + W - 1] = clampComponent(blue[i + W - 1] + 3 * qb);
      }
      if (x + 1 < W) {
        r = clampComponent(red[i + 1] + 7 * qr);
        g = clampComponent(green[i + 1] + 7 * qg);
        b = clampComponent(blue[i + 1] + 7 * qb);
      }
    }
    for (int c = 0; c < 3; ++c) {
      std::int32_t* const below = planes[c] + row + W;
      const std::int32_t* const q = shares[c];
      for (int x = 0; x < W; ++x) {
        std::int32_t v = clampComponent(below[x] + q[x]);
        v = clampComponent(v + 5 * q[x + 1]);
        below[x] = clampComponent(v + 3 * q[x + 2]);
      }
      // Below right of the row's last pixel is the first of the row after next (for row 158
      // the spare entry).
      below[W] = clampComponent(below[W] + q[W]);
    }
    // The row's last pixel passes its share on to the next row's first, which now has all the
    // others.
    r = clampComponent(red[row + W] + 7 * shares[0][W]);
    g = clampComponent(green[row + W] + 7 * shares[1][W]);
    b = clampComponent(blue[row + W] + 7 * shares[2][W]);
  }
  constexpr int LAST_ROW = GRID_PIXELS - GRID_WIDTH;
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
