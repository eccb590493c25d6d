#include "colour/colour.h"

#include <cfloat>
#include <cmath>

#include "colour/nearest.h"
#include "core/library_compat.h"

// rgbToYuv must round every product and sum to double exactly in the order written: no wider
// intermediate precision, no fused multiply-add (this file is built with -ffp-contract=off),
// no reassociation (never built with -ffast-math).
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "rgbToYuv needs double arithmetic without excess precision"
#endif
#if defined(__FAST_MATH__)
#error "rgbToYuv must not be built with -ffast-math"
#endif

namespace zavru::colour {

namespace {

// The coefficients as exact doubles. The luma ones are the doubles nearest to their
// decimals; the chroma ones are each one unit in the last place above the nearest double,
// which decides the rounding of a couple of thousand colours, e.g. V of (0, 139, 188).
constexpr double Y_R = bit_cast<double>(0x3FD072B020C49BA6ULL);  // 0.257
constexpr double Y_G = bit_cast<double>(0x3FE020C49BA5E354ULL);  // 0.504
constexpr double Y_B = bit_cast<double>(0x3FB916872B020C4AULL);  // 0.098
constexpr double U_R = bit_cast<double>(0x3FC2F1A9FBE76C8CULL);  // 0.148
constexpr double U_G = bit_cast<double>(0x3FD29FBE76C8B43AULL);  // 0.291
constexpr double UV_439 = bit_cast<double>(0x3FDC189374BC6A80ULL);  // 0.439, U blue, V red
constexpr double V_G = bit_cast<double>(0x3FD78D4FDF3B645BULL);  // 0.368
constexpr double V_B = bit_cast<double>(0x3FB22D0E56041894ULL);  // 0.071

// Nearest integer, an exact half going to the even neighbour (the default rounding mode).
std::int16_t roundHalfEven(double value) {
  return static_cast<std::int16_t>(std::nearbyint(value));
}

// The same for the values of rgbToYuv (well inside +-2^51), without a call into the maths
// library: x + 1.5 * 2^52 has no bits below the units, so the sum is rounded to a whole number
// in the default mode, a half to the even neighbour; 1.5 * 2^52 being even, that is x's even
// neighbour plus 1.5 * 2^52, and taking it off again is exact. It vectorises, and
// WebAssembly's arithmetic rounds alike (to nearest, half to even, always).
constexpr double ROUNDER = 6755399441055744.0;
double roundedHalfEven(double x) { return (x + ROUNDER) - ROUNDER; }

// First minimum of 16 distances: index order, replaced only on a strictly smaller value. The
// distances are computed in one pass first (a loop the compiler vectorises) and the choice is
// made with conditional moves, because which entry wins is unpredictable from pixel to pixel.
std::int32_t firstMinimum(const std::int32_t (&d)[16]) {
  std::int32_t best = 0;
  std::int32_t bestDistance = d[0];
  for (std::int32_t k = 1; k < 16; ++k) {
    const bool smaller = d[k] < bestDistance;
    bestDistance = smaller ? d[k] : bestDistance;
    best = smaller ? k : best;
  }
  return best;
}

// rgbToYuv's steps, each a separate statement so that every intermediate is a rounded double.
struct YuvSums {
  double y, u, v;
};
inline YuvSums yuvSums(double R, double G, double B) {
  double y = R * Y_R;
  y = y + G * Y_G;
  y = y + B * Y_B;
  y = y + 16.0;

  double u = -(R * U_R);
  u = u - G * U_G;
  u = u + B * UV_439;
  u = u + 128.0;

  double v = R * UV_439;
  v = v - G * V_G;
  v = v - B * V_B;
  v = v + 128.0;
  return {y, u, v};
}

}  // namespace

Yuv rgbToYuv(std::int32_t r, std::int32_t g, std::int32_t b) {
  const YuvSums sums = yuvSums(r, g, b);
  return {roundHalfEven(sums.y), roundHalfEven(sums.u), roundHalfEven(sums.v)};
}

void yuvOfPixels(const std::int32_t* packed, int count, std::int16_t* ys, std::int16_t* us,
                 std::int16_t* vs) {
  // The same steps over flat arrays, rounded without a call into the maths library, a plain
  // loop that the compiler turns into vector code (a test holds it to rgbToYuv for every colour).
  for (int i = 0; i < count; ++i) {
    const YuvSums sums = yuvSums(redOf(packed[i]), greenOf(packed[i]), blueOf(packed[i]));
    ys[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(roundedHalfEven(sums.y)));
    us[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(roundedHalfEven(sums.u)));
    vs[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(roundedHalfEven(sums.v)));
  }
}

const PaletteLanes& paletteLanesOf(PaletteChoice choice) {
  static const auto build = [](const Palette& palette) {
    PaletteLanes lanes{};
    for (int k = 0; k < 16; ++k) {
      lanes.r[k / 8][k % 8] = static_cast<std::int16_t>(palette.r[k]);
      lanes.g[k / 8][k % 8] = static_cast<std::int16_t>(palette.g[k]);
      lanes.b[k / 8][k % 8] = static_cast<std::int16_t>(palette.b[k]);
      lanes.y[k / 4][k % 4] = palette.y[k];
      lanes.u[k / 4][k % 4] = palette.u[k];
      lanes.v[k / 4][k % 4] = palette.v[k];
    }
    return lanes;
  };
  static const PaletteLanes pepto = build(PEPTO_PALETTE);
  static const PaletteLanes colodore = build(COLODORE_PALETTE);
  return choice == PaletteChoice::Colodore ? colodore : pepto;
}

std::int32_t nearestPaletteColour(std::int32_t colour, const Palette& palette) {
  const std::int32_t r = redOf(colour);
  const std::int32_t g = greenOf(colour);
  const std::int32_t b = blueOf(colour);
  std::int32_t d[16];
  for (int k = 0; k < 16; ++k) {
    d[k] = absDiff(r, palette.r[k]) + absDiff(g, palette.g[k]) + absDiff(b, palette.b[k]);
  }
  return palette.rgb[firstMinimum(d)];
}

std::int32_t nearestPaletteIndexYuv(std::int16_t y, std::int16_t u, std::int16_t v,
                                    const Palette& palette) {
  std::int32_t d[16];
  for (int k = 0; k < 16; ++k) {
    d[k] = yuvDistance(y, u, v, palette.y[k], palette.u[k], palette.v[k]);
  }
  return firstMinimum(d);
}

void mapToPalette(WorkingPicture& work, bool byYuv) {
  mapToPalette(work, byYuv, 0, GRID_HEIGHT);
}

void mapToPalette(WorkingPicture& work, bool byYuv, int firstRow, int endRow) {
  const Palette& palette = paletteOf(work.palette);
  const PaletteLanes& lanes = paletteLanesOf(work.palette);
  const int first = firstRow * GRID_WIDTH;
  const int end = endRow * GRID_WIDTH;
  if (!byYuv) {
    for (int i = first; i < end; ++i) {
      const std::int32_t p = work.pixels[i];
      work.pixels[i] = palette.rgb[nearestRgbIndex(lanes, redOf(p), greenOf(p), blueOf(p))];
    }
    return;
  }
  for (int i = first; i < end; ++i) {
    const std::int32_t y = work.y[i];
    const std::int32_t u = work.u[i];
    const std::int32_t v = work.v[i];
    // Planes that rgbToYuv filled are 16-240; anything else takes the general search.
    const std::int32_t k = ((y | u | v) & ~0xFF) == 0
                               ? nearestYuvIndex(lanes, y, u, v)
                               : nearestPaletteIndexYuv(work.y[i], work.u[i], work.v[i], palette);
    work.y[i] = palette.y[k];
    work.u[i] = palette.u[k];
    work.v[i] = palette.v[k];
    work.pixels[i] = palette.rgb[k];
  }
}

}  // namespace zavru::colour
