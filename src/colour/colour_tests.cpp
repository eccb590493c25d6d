#include "colour/colour.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <cmath>
#include <set>
#include <tuple>
#include <vector>

#include "colour/nearest.h"
#include "core/palette.h"

namespace zavru::colour {
namespace {

class ColourTest : public ::testing::Test {
 protected:
  std::unique_ptr<WorkingPicture> work = std::make_unique<WorkingPicture>();
};

struct PaletteRow {
  int index;
  std::int32_t rgb;
  Yuv yuv;
};

// The C64 palette and the Y, U, V that rgbToYuv gives for it.
constexpr PaletteRow PALETTE[] = {
    {0, 0x000000, {16, 128, 128}},  {1, 0xFFFFFF, {235, 128, 128}},
    {2, 0x68372B, {75, 115, 150}},  {3, 0x70A4B2, {145, 142, 104}},
    {4, 0x6F3D86, {88, 153, 145}},  {5, 0x588D43, {116, 103, 110}},
    {6, 0x352879, {62, 162, 128}},  {7, 0xB8C76F, {174, 92, 128}},
    {8, 0x6F4F25, {88, 105, 145}},  {9, 0x433900, {62, 101, 136}},
    {10, 0x9A6759, {116, 114, 151}}, {11, 0x444444, {74, 128, 128}},
    {12, 0x6C6C6C, {109, 128, 128}}, {13, 0x9AD284, {174, 102, 109}},
    {14, 0x6C5EB5, {109, 164, 128}}, {15, 0x959595, {144, 128, 128}},
};

TEST_F(ColourTest, PaletteTablesHoldTheC64ColoursAndTheirYuv) {
  for (const PaletteRow& row : PALETTE) {
    SCOPED_TRACE(row.index);
    const int k = row.index;
    EXPECT_EQ(PALETTE_RGB[k], row.rgb);
    EXPECT_EQ(PALETTE_R[k], (row.rgb >> 16) & 0xFF);
    EXPECT_EQ(PALETTE_G[k], (row.rgb >> 8) & 0xFF);
    EXPECT_EQ(PALETTE_B[k], row.rgb & 0xFF);
    EXPECT_EQ((Yuv{PALETTE_Y[k], PALETTE_U[k], PALETTE_V[k]}), row.yuv);
    EXPECT_EQ(rgbToYuv(PALETTE_R[k], PALETTE_G[k], PALETTE_B[k]), row.yuv);
  }
}

struct YuvCase {
  std::int32_t r, g, b;
  Yuv expected;
};

TEST(RgbToYuv, RoundsEachResultHalfToEvenFromTheExactDoubleArithmetic) {
  const YuvCase cases[] = {
      // Y is exactly 40.5 and goes to 40; U 237.75, V 110.25.
      {0, 0, 250, {40, 238, 110}},
      // V comes to 63.499999999999986 with the chosen chroma constants (63.5 with the
      // nearest doubles, which would round to 64).
      {0, 139, 188, {104, 170, 63}},
      {255, 255, 255, {235, 128, 128}},
      {0, 0, 0, {16, 128, 128}},
      {0, 0, 255, {41, 240, 110}},
      {255, 255, 0, {210, 16, 146}},
      {0, 255, 0, {145, 54, 34}},
      {255, 0, 0, {82, 90, 240}},
  };
  for (const YuvCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.r << "," << c.g << "," << c.b);
    EXPECT_EQ(rgbToYuv(c.r, c.g, c.b), c.expected);
  }
}

// Over a lattice of colours: the studio ranges hold, greys are neutral, and Y agrees with a
// plain evaluation wherever that is not within a hair of a half (where only the exact order of
// operations decides).
TEST(RgbToYuv, StaysInStudioRangeAndGreysAreNeutral) {
  for (int r = 0; r < 256; r += 5) {
    for (int g = 0; g < 256; g += 3) {
      for (int b = 0; b < 256; b += 7) {
        const Yuv c = rgbToYuv(r, g, b);
        ASSERT_TRUE(c.y >= 16 && c.y <= 235 && c.u >= 16 && c.u <= 240 && c.v >= 16 &&
                    c.v <= 240)
            << r << "," << g << "," << b;
        const double y = 0.257 * r + 0.504 * g + 0.098 * b + 16.0;
        if (std::abs(y - std::floor(y) - 0.5) > 1e-9) {
          ASSERT_EQ(c.y, static_cast<int>(std::lround(y))) << r << "," << g << "," << b;
        }
      }
    }
  }
  for (int grey = 0; grey < 256; ++grey) {
    const Yuv c = rgbToYuv(grey, grey, grey);
    ASSERT_EQ(c.u, 128) << grey;
    ASSERT_EQ(c.v, 128) << grey;
  }
}

// An independent reference for the knife-edge colours: each product and sum computed exactly
// in 113-bit arithmetic (an 8-bit integer times a double, or the sum of two doubles of similar
// size, always fits) and then rounded once to double, as IEEE double arithmetic in the given
// order must do. Any fused multiply-add, excess precision, reordering or wrong constant shows up
// in the colours whose Y, U or V lies within a hair of a half.
double step(__float128 exact) { return static_cast<double>(exact); }

Yuv referenceYuv(int r, int g, int b) {
  const auto c = [](std::uint64_t bits) { return static_cast<__float128>(std::bit_cast<double>(bits)); };
  const __float128 R = r, G = g, B = b;
  double y = step(step(R * c(0x3FD072B020C49BA6ULL)) + step(G * c(0x3FE020C49BA5E354ULL)));
  y = step(static_cast<__float128>(y) + step(B * c(0x3FB916872B020C4AULL)));
  y = step(static_cast<__float128>(y) + 16);
  double u = step(-step(R * c(0x3FC2F1A9FBE76C8CULL)) - step(G * c(0x3FD29FBE76C8B43AULL)));
  u = step(static_cast<__float128>(u) + step(B * c(0x3FDC189374BC6A80ULL)));
  u = step(static_cast<__float128>(u) + 128);
  double v = step(step(R * c(0x3FDC189374BC6A80ULL)) - step(G * c(0x3FD78D4FDF3B645BULL)));
  v = step(static_cast<__float128>(v) - step(B * c(0x3FB22D0E56041894ULL)));
  v = step(static_cast<__float128>(v) + 128);
  const auto halfEven = [](double d) {
    const double f = std::floor(d);
    const double frac = d - f;
    const auto lower = static_cast<std::int16_t>(f);
    if (frac < 0.5) return lower;
    if (frac > 0.5) return static_cast<std::int16_t>(lower + 1);
    return static_cast<std::int16_t>(lower % 2 == 0 ? lower : lower + 1);
  };
  return {halfEven(y), halfEven(u), halfEven(v)};
}

TEST(RgbToYuv, MatchesStepByStepDoubleArithmeticWhereverRoundingIsCloseToAHalf) {
  const auto nearHalf = [](double d) { return std::abs(d - std::floor(d) - 0.5) < 1e-6; };
  int knifeEdges = 0;
  for (int r = 0; r < 256; ++r) {
    for (int g = 0; g < 256; ++g) {
      for (int b = 0; b < 256; ++b) {
        const double y = 0.257 * r + 0.504 * g + 0.098 * b + 16.0;
        const double u = -0.148 * r - 0.291 * g + 0.439 * b + 128.0;
        const double v = 0.439 * r - 0.368 * g - 0.071 * b + 128.0;
        if (!nearHalf(y) && !nearHalf(u) && !nearHalf(v)) continue;
        ++knifeEdges;
        ASSERT_EQ(rgbToYuv(r, g, b), referenceYuv(r, g, b)) << r << "," << g << "," << b;
      }
    }
  }
  EXPECT_GT(knifeEdges, 2000);  // the check has something to bite on
}

// The pre-dither converts whole rows at once: the same Y, U, V as rgbToYuv for every colour.
TEST(RgbToYuv, WholeRowsGiveRgbToYuvOfEveryColour) {
  constexpr int ROW = 1 << 16;
  std::vector<std::int32_t> packed(ROW);
  std::vector<std::int16_t> y(ROW), u(ROW), v(ROW);
  for (int high = 0; high < 256; ++high) {
    for (int i = 0; i < ROW; ++i) packed[i] = high << 16 | i;
    yuvOfPixels(packed.data(), ROW, y.data(), u.data(), v.data());
    for (int i = 0; i < ROW; ++i) {
      const Yuv want = rgbToYuv(high, i >> 8, i & 0xFF);
      if (want != Yuv{y[i], u[i], v[i]}) {
        FAIL() << high << "," << (i >> 8) << "," << (i & 0xFF) << ": " << y[i] << " " << u[i]
               << " " << v[i] << " against " << want.y << " " << want.u << " " << want.v;
      }
    }
  }
}

// The searches that compare many palette entries at once choose what the scans in index order
// choose, ties included, over a lattice of the whole colour cube (its corners too) in both
// metrics and with both palettes.
TEST(NearestSearches, ManyEntriesAtOnceChooseWhatTheScanInIndexOrderChooses) {
  for (const PaletteChoice choice : {PaletteChoice::Pepto, PaletteChoice::Colodore}) {
    SCOPED_TRACE(static_cast<int>(choice));
    const Palette& palette = paletteOf(choice);
    const PaletteLanes& lanes = paletteLanesOf(choice);
    for (int a = 0; a < 256; a += 3) {
      for (int b = 0; b < 256; b += 3) {
        for (int c = 0; c < 256; c += 3) {
          ASSERT_EQ(palette.rgb[nearestRgbIndex(lanes, a, b, c)],
                    nearestPaletteColour(pack(a, b, c), palette))
              << "RGB " << a << "," << b << "," << c;
          ASSERT_EQ(nearestYuvIndex(lanes, a, b, c),
                    nearestPaletteIndexYuv(static_cast<std::int16_t>(a),
                                           static_cast<std::int16_t>(b),
                                           static_cast<std::int16_t>(c), palette))
              << "YUV " << a << "," << b << "," << c;
        }
      }
    }
  }
  // The ties of the scans above.
  const PaletteLanes& pepto = paletteLanesOf(PaletteChoice::Pepto);
  EXPECT_EQ(nearestRgbIndex(pepto, 88, 88, 88), 11);
  EXPECT_EQ(nearestRgbIndex(pepto, 0xD1, 0xD1, 0xD1), 7);
  EXPECT_EQ(nearestYuvIndex(pepto, 45, 128, 128), 0);
  EXPECT_EQ(nearestYuvIndex(pepto, 196, 128, 128), 1);
}

TEST_F(ColourTest, PaletteYuvTriplesAreDistinct) {
  std::set<std::tuple<int, int, int>> triples;
  for (int k = 0; k < 16; ++k) {
    triples.emplace(PALETTE_Y[k], PALETTE_U[k], PALETTE_V[k]);
  }
  EXPECT_EQ(triples.size(), 16u);
}

TEST(Distances, RgbIsTheSumOfAbsoluteDifferencesAndYuvIsDoubled) {
  EXPECT_EQ(rgbDistance(0x585858, 0x444444), 60);
  EXPECT_EQ(rgbDistance(0x444444, 0x585858), 60);
  EXPECT_EQ(rgbDistance(0x00FF00, 0x000000), 255);
  EXPECT_EQ(rgbDistance(0x00FF00, 0x588D43), 88 + 114 + 67);
  EXPECT_EQ(rgbDistance(0xFFFFFF, 0x000000), 765);
  // Bits 24-31 play no part.
  EXPECT_EQ(rgbDistance(static_cast<std::int32_t>(0x7F102030), 0x102030), 0);
  // 2 * (29^2) between (45, 128, 128) and black.
  EXPECT_EQ(yuvDistance(45, 128, 128, 16, 128, 128), 1682);
  EXPECT_EQ(yuvDistance(1, 2, 3, 4, 6, 8), 2 * (9 + 16 + 25));
  EXPECT_EQ(yuvDistance(4, 6, 8, 1, 2, 3), 2 * (9 + 16 + 25));
}

TEST(DrawingColour, ExchangesRedAndBlueAndBack) {
  EXPECT_EQ(toDrawingColour(0x68372B), 0x2B3768u);
  EXPECT_EQ(fromDrawingColour(0x2B3768u), 0x68372B);
  for (const PaletteRow& row : PALETTE) {
    EXPECT_EQ(fromDrawingColour(toDrawingColour(row.rgb)), row.rgb);
  }
  for (const std::int32_t grey : {0x000000, 0xFFFFFF, 0x444444, 0x6C6C6C, 0x959595}) {
    EXPECT_EQ(toDrawingColour(grey), static_cast<std::uint32_t>(grey));
  }
}

struct NearestRgbCase {
  std::int32_t colour;
  std::int32_t expected;
  const char* why;
};

TEST_F(ColourTest, NearestPaletteColourTakesTheFirstMinimum) {
  const NearestRgbCase cases[] = {
      {0x585858, 0x444444, "60 from dark grey and grey: the lower index"},
      {0x808080, 0x6C6C6C, "grey at 60 against light grey at 63"},
      {0x818181, 0x959595, "light grey"},
      {0x00FF00, 0x000000, "pure green is nearest to black by RGB"},
      {0xFF0000, 0x433900, "pure red goes to brown by RGB"},
      {0xD1D1D1, 0xB8C76F, "133 from light green and yellow: yellow"},
  };
  for (const NearestRgbCase& c : cases) {
    EXPECT_EQ(nearestPaletteColour(c.colour), c.expected) << c.why;
  }
  for (const PaletteRow& row : PALETTE) {
    EXPECT_EQ(nearestPaletteColour(row.rgb), row.rgb) << row.index;
  }
}

struct NearestYuvCase {
  Yuv yuv;
  std::int32_t expected;
  const char* why;
};

TEST_F(ColourTest, NearestPaletteIndexYuvTakesTheFirstMinimum) {
  const NearestYuvCase cases[] = {
      {{45, 128, 128}, 0, "1682 from black and dark grey: black"},
      {{196, 128, 128}, 1, "3042 from white and light green: white"},
      {{145, 54, 34}, 13, "pure green is nearest to light green by YUV"},
      {{82, 90, 240}, 2, "pure red goes to red by YUV"},
  };
  for (const NearestYuvCase& c : cases) {
    EXPECT_EQ(nearestPaletteIndexYuv(c.yuv.y, c.yuv.u, c.yuv.v), c.expected) << c.why;
  }
  for (const PaletteRow& row : PALETTE) {
    EXPECT_EQ(nearestPaletteIndexYuv(row.yuv.y, row.yuv.u, row.yuv.v), row.index);
  }
}

// mapToPalette on a pixel whose nearest colours by the two metrics differ (pure green: black
// by RGB, light green by YUV), for each mode and setting of perceptualPreDither.
struct MetricCase {
  DitherMode mode;
  std::int32_t perceptual;
  bool byYuv;
};

TEST_F(ColourTest, MapToPaletteChoosesTheMetricByModeAndOption) {
  const MetricCase cases[] = {
      {DitherMode::Untouched, 0, false},        {DitherMode::Untouched, 1, false},
      {DitherMode::NoDither, 0, false},         {DitherMode::NoDither, 1, true},
      {DitherMode::Ordered, 0, false},          {DitherMode::Ordered, 1, true},
      {DitherMode::CustomDispersion, 0, false}, {DitherMode::CustomDispersion, 1, true},
  };
  const Yuv green = rgbToYuv(0, 255, 0);
  for (const MetricCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(c.mode) << " perceptual "
                                      << c.perceptual);
    work->pixels.fill(0x00FF00);
    work->y.fill(green.y);
    work->u.fill(green.u);
    work->v.fill(green.v);
    work->pixels[GRID_PIXELS] = 0x123456;  // the spare entry is not part of the picture
    mapToPalette(*work, mapsByYuv(c.mode, c.perceptual != 0));
    const std::int32_t expectedPixel = c.byYuv ? 0x9AD284 : 0x000000;
    const Yuv expectedPlanes = c.byYuv ? Yuv{174, 102, 109} : green;
    for (int i = 0; i < GRID_PIXELS; ++i) {
      ASSERT_EQ(work->pixels[i], expectedPixel) << i;
      ASSERT_EQ((Yuv{work->y[i], work->u[i], work->v[i]}), expectedPlanes) << i;
    }
    EXPECT_EQ(work->pixels[GRID_PIXELS], 0x123456);
  }
}

TEST_F(ColourTest, MapToPaletteByYuvIgnoresTheCurrentPixelValue) {
  work->pixels.fill(0xFFFFFF);
  work->y.fill(75);
  work->u.fill(115);
  work->v.fill(150);
  mapToPalette(*work, mapsByYuv(DitherMode::NoDither, true));
  EXPECT_EQ(work->pixels[0], 0x68372B);
  EXPECT_EQ(work->pixels[GRID_PIXELS - 1], 0x68372B);
}

}  // namespace
}  // namespace zavru::colour
