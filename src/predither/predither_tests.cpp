#include "predither/predither.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include <memory>

#include "colour/colour.h"
#include "core/palette.h"

namespace zavru::predither {
namespace {

using colour::Yuv;

constexpr std::int32_t BLACK = 0x000000;
constexpr std::int32_t WHITE = 0xFFFFFF;
constexpr std::int32_t YELLOW = 0xB8C76F;
constexpr std::int32_t GREY = 0x6C6C6C;
constexpr std::int32_t LIGHT_GREEN = 0x9AD284;
constexpr std::int32_t LIGHT_GREY = 0x959595;

constexpr DitherMode ALL_MODES[] = {DitherMode::Untouched, DitherMode::NoDither,
                                    DitherMode::Ordered, DitherMode::CustomDispersion};

// A picture with smooth gradients, hard edges and some noise, so that every mode has errors to
// spread and ties to break.
std::int32_t photoLikePixel(int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  const int noise = static_cast<int>(h % 41) - 20;
  const int r = std::clamp(x * 255 / 271 + noise, 0, 255);
  const int g = std::clamp(y * 255 / 159 - noise, 0, 255);
  const int b = std::clamp(((x / 34 + y / 20) % 2 ? 200 : 40) + noise, 0, 255);
  return colour::pack(r, g, b);
}

class PreDitherTest : public ::testing::Test {
 protected:
  void fillSource(const std::function<std::int32_t(int, int)>& pixel) {
    for (int y = 0; y < GRID_HEIGHT; ++y) {
      for (int x = 0; x < GRID_WIDTH; ++x) (*source)[x + y * GRID_WIDTH] = pixel(x, y);
    }
  }
  void run(DitherMode mode, std::int32_t perceptual) {
    Settings settings;
    settings.ditherMode = mode;
    settings.perceptualPreDither = perceptual != 0;
    preDither(*source, settings, *working, *diffusion);
  }
  std::int32_t work(int x, int y) const { return working->pixels[x + y * GRID_WIDTH]; }
  Yuv planes(int i) const { return {working->y[i], working->u[i], working->v[i]}; }
  Yuv paletteYuvOf(std::int32_t packed) const {
    for (int k = 0; k < 16; ++k) {
      if (PALETTE_RGB[k] == packed) return {PALETTE_Y[k], PALETTE_U[k], PALETTE_V[k]};
    }
    ADD_FAILURE() << std::hex << packed << " is not a palette colour";
    return {0, 0, 0};
  }
  bool isPaletteColour(std::int32_t packed) const {
    return std::find(PALETTE_RGB.begin(), PALETTE_RGB.end(), packed) != PALETTE_RGB.end();
  }

  std::unique_ptr<PackedGrid> source = std::make_unique<PackedGrid>();
  std::unique_ptr<WorkingPicture> working = std::make_unique<WorkingPicture>();
  std::unique_ptr<DiffusionPlanes> diffusion = std::make_unique<DiffusionPlanes>();
};

TEST_F(PreDitherTest, BayerMatrixIsTheStandardIndexMatrix) {
  const auto& m = BAYER_MATRIX;
  const std::int32_t row0[] = {0, 32, 8, 40, 2, 34, 10, 42};
  const std::int32_t column0[] = {0, 48, 12, 60, 3, 51, 15, 63};
  const std::int32_t row7[] = {63, 31, 55, 23, 61, 29, 53, 21};
  std::set<std::int32_t> values;
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(m[0][i], row0[i]) << i;
    EXPECT_EQ(m[i][0], column0[i]) << i;
    EXPECT_EQ(m[7][i], row7[i]) << i;
    for (int j = 0; j < 8; ++j) values.insert(m[i][j]);
  }
  EXPECT_EQ(values.size(), 64u);
  EXPECT_EQ(*values.begin(), 0);
  EXPECT_EQ(*values.rbegin(), 63);
}

// White under "Ordered" becomes the grey 255 - t; which palette colour that grey maps to
// depends on the threshold t and the metric.
TEST_F(PreDitherTest, WhiteUnderOrderedFollowsTheThreshold) {
  struct Case {
    std::int32_t perceptual;
    std::function<std::int32_t(std::int32_t)> expectedForThreshold;
  };
  const Case cases[] = {
      // At 46 the grey 209 is 133 from both light green and yellow; yellow has the lower index.
      {0, [](std::int32_t t) { return t <= 44 ? WHITE : t == 45 ? LIGHT_GREEN : YELLOW; }},
      {1, [](std::int32_t t) { return t <= 46 ? WHITE : LIGHT_GREEN; }},
  };
  fillSource([](int, int) { return WHITE; });
  for (const Case& c : cases) {
    run(DitherMode::Ordered, c.perceptual);
    for (int y = 0; y < GRID_HEIGHT; ++y) {
      for (int x = 0; x < GRID_WIDTH; ++x) {
        const std::int32_t t = BAYER_MATRIX[y % 8][x % 8];
        ASSERT_EQ(work(x, y), c.expectedForThreshold(t))
            << "perceptual " << c.perceptual << " threshold " << t << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(PreDitherTest, BlackStaysBlackInEveryMode) {
  fillSource([](int, int) { return BLACK; });
  for (const DitherMode mode : ALL_MODES) {
    for (const std::int32_t perceptual : {0, 1}) {
      run(mode, perceptual);
      for (int i = 0; i < GRID_PIXELS; ++i) {
        ASSERT_EQ(working->pixels[i], BLACK) << static_cast<int>(mode) << " " << perceptual;
        ASSERT_EQ(planes(i), (Yuv{16, 128, 128})) << static_cast<int>(mode) << " " << perceptual;
      }
    }
  }
}

TEST_F(PreDitherTest, GreyUnderDispersionAlternatesAlongTheFirstRow) {
  fillSource([](int, int) { return 0x808080; });
  run(DitherMode::CustomDispersion, 0);
  for (int x = 0; x < GRID_WIDTH; ++x) {
    EXPECT_EQ(work(x, 0), x % 2 == 0 ? GREY : LIGHT_GREY) << x;
  }
}

// Every pixel within 15 of its nearest palette colour: no error reaches a neighbour, so the
// dispersion chooses exactly what the plain RGB mapping does, but its planes hold the palette
// Y, U, V on rows 0-158 (and the pixels' own on the last row, which the diffusion never
// quantises).
TEST_F(PreDitherTest, DispersionOfSmallErrorsSpreadsNothing) {
  fillSource([this](int x, int y) {
    const std::int32_t base = PALETTE_RGB[(x / 8 + y) % 16];
    const int d = (x + 3 * y) % 15 - 7;
    return colour::pack(std::clamp(colour::redOf(base) + d, 0, 255),
                        std::clamp(colour::greenOf(base) - d, 0, 255),
                        std::clamp(colour::blueOf(base) + d / 2, 0, 255));
  });
  for (int i = 0; i < GRID_PIXELS; ++i) {
    const std::int32_t p = (*source)[i];
    const std::int32_t n = colour::nearestPaletteColour(p);
    ASSERT_LE(std::abs(colour::redOf(p) - colour::redOf(n)), 15) << i;
    ASSERT_LE(std::abs(colour::greenOf(p) - colour::greenOf(n)), 15) << i;
    ASSERT_LE(std::abs(colour::blueOf(p) - colour::blueOf(n)), 15) << i;
  }
  run(DitherMode::NoDither, 0);
  const PackedGrid plain = working->pixels;
  run(DitherMode::CustomDispersion, 0);
  for (int i = 0; i < GRID_PIXELS; ++i) {
    ASSERT_EQ(working->pixels[i], plain[i]) << i;
    const std::int32_t p = (*source)[i];
    const Yuv expected = i < GRID_PIXELS - GRID_WIDTH
                             ? paletteYuvOf(plain[i])
                             : colour::rgbToYuv(colour::redOf(p), colour::greenOf(p),
                                                colour::blueOf(p));
    ASSERT_EQ(planes(i), expected) << i;
  }
}

// A palette-coloured picture comes through the plain modes unchanged, with the palette's own
// Y, U, V in the planes.
TEST_F(PreDitherTest, PaletteColouredPicturePassesThePlainModesUnchanged) {
  fillSource([this](int x, int y) { return PALETTE_RGB[(x + y / 4) % 16]; });
  for (const DitherMode mode : {DitherMode::Untouched, DitherMode::NoDither}) {
    for (const std::int32_t perceptual : {0, 1}) {
      run(mode, perceptual);
      for (int i = 0; i < GRID_PIXELS; ++i) {
        ASSERT_EQ(working->pixels[i], (*source)[i]);
        ASSERT_EQ(planes(i), paletteYuvOf((*source)[i]));
      }
    }
  }
}

TEST_F(PreDitherTest, UntouchedAndNoDitherDifferOnlyWithPerceptualMapping) {
  fillSource(photoLikePixel);
  run(DitherMode::Untouched, 0);
  const PackedGrid untouched0 = working->pixels;
  run(DitherMode::NoDither, 0);
  EXPECT_EQ(working->pixels, untouched0);
  run(DitherMode::Untouched, 1);
  EXPECT_EQ(working->pixels, untouched0);
  run(DitherMode::NoDither, 1);
  EXPECT_NE(working->pixels, untouched0);
}

// After every pass, for every mode and setting, the working grids hold what each mode promises
// the conversion: the pixels in the palette, and the planes either the palette entry's Y, U, V
// or the Y, U, V of the pixel before mapping.
TEST_F(PreDitherTest, WorkingGridsHoldWhatEachModePromises) {
  fillSource(photoLikePixel);
  const auto darkened = [this](int i) {
    const std::int32_t t = BAYER_MATRIX[(i / GRID_WIDTH) % 8][(i % GRID_WIDTH) % 8];
    const std::int32_t p = (*source)[i];
    return colour::pack(std::max(colour::redOf(p) - t, 0), std::max(colour::greenOf(p) - t, 0),
                        std::max(colour::blueOf(p) - t, 0));
  };
  const auto identity = [this](int i) { return (*source)[i]; };
  const auto diffused = [this](int i) {
    return colour::pack(diffusion->r[i], diffusion->g[i], diffusion->b[i]);
  };
  const auto yuvOf = [](std::int32_t p) {
    return colour::rgbToYuv(colour::redOf(p), colour::greenOf(p), colour::blueOf(p));
  };
  const int lastRow = GRID_PIXELS - GRID_WIDTH;
  PackedGrid dispersionRgb{};

  struct Case {
    DitherMode mode;
    std::int32_t perceptual;
    std::function<std::int32_t(int)> beforeMapping;  // the pixel that mapToPalette sees
    bool byYuv;                                      // the mapping's metric
  };
  const Case cases[] = {
      {DitherMode::Untouched, 0, identity, false},
      {DitherMode::Untouched, 1, identity, false},
      {DitherMode::NoDither, 0, identity, false},
      {DitherMode::NoDither, 1, identity, true},
      {DitherMode::Ordered, 0, darkened, false},
      {DitherMode::Ordered, 1, darkened, true},
      {DitherMode::CustomDispersion, 0, diffused, false},
      {DitherMode::CustomDispersion, 1, diffused, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(c.mode) << " perceptual "
                                      << c.perceptual);
    // The spare entries are not part of the picture: nothing may depend on them or touch the
    // working ones.
    diffusion->r[GRID_PIXELS] = 255;
    working->pixels[GRID_PIXELS] = 0x123456;
    working->y[GRID_PIXELS] = 77;
    run(c.mode, c.perceptual);
    EXPECT_EQ(working->pixels[GRID_PIXELS], 0x123456);
    EXPECT_EQ(working->y[GRID_PIXELS], 77);
    const bool dispersion = c.mode == DitherMode::CustomDispersion;
    for (int i = 0; i < GRID_PIXELS; ++i) {
      const std::int32_t got = working->pixels[i];
      ASSERT_TRUE(isPaletteColour(got)) << i;
      if (dispersion && i < lastRow) {
        // The diffusion's own choice, by RGB whatever the option says.
        if (c.perceptual == 0) {
          dispersionRgb[i] = got;
        } else {
          ASSERT_EQ(got, dispersionRgb[i]) << i;
        }
        ASSERT_EQ(got, diffused(i)) << i;
        ASSERT_EQ(planes(i), paletteYuvOf(got)) << i;
        continue;
      }
      const std::int32_t before = c.beforeMapping(i);
      const Yuv beforeYuv = yuvOf(before);
      if (c.byYuv) {
        const std::int32_t k =
            colour::nearestPaletteIndexYuv(beforeYuv.y, beforeYuv.u, beforeYuv.v);
        ASSERT_EQ(got, PALETTE_RGB[k]) << i;
        ASSERT_EQ(planes(i), paletteYuvOf(got)) << i;
      } else {
        ASSERT_EQ(got, colour::nearestPaletteColour(before)) << i;
        ASSERT_EQ(planes(i), beforeYuv) << i;
      }
    }
  }
}

// A run keeps nothing from the runs before it, whatever they were.
TEST_F(PreDitherTest, EveryRunStartsAfreshFromTheSource) {
  fillSource(photoLikePixel);
  for (const DitherMode mode : ALL_MODES) {
    run(mode, 1);
    const PackedGrid first = working->pixels;
    const PlaneGrid firstU = working->u;
    run(DitherMode::CustomDispersion, 0);
    run(DitherMode::Ordered, 1);
    run(mode, 1);
    EXPECT_EQ(working->pixels, first) << static_cast<int>(mode);
    EXPECT_EQ(working->u, firstU) << static_cast<int>(mode);
  }
}

// diffuseError on planes that all hold 100 (or 250 / 5 to show the clamping): the entries it
// must change, everything else untouched.
struct DiffuseCase {
  const char* what;
  int x, y;
  std::int32_t colour, chosen;
  std::int32_t fill;
  // index -> expected (r, g, b); the pixel itself and its four neighbours
  std::map<int, std::array<std::int32_t, 3>> changed;
};

TEST_F(PreDitherTest, DiffuseErrorSpreadsTheQuotientToFourNeighbours) {
  const int W = GRID_WIDTH;
  const int i = 10 + 5 * W;
  const DiffuseCase cases[] = {
      {"error 40 in red: q = 2 adds 14, 6, 10, 2", 10, 5, colour::pack(140, 100, 100),
       colour::pack(100, 100, 100), 100,
       {{i, {100, 100, 100}}, {i + 1, {114, 100, 100}}, {i + W - 1, {106, 100, 100}},
        {i + W, {110, 100, 100}}, {i + W + 1, {102, 100, 100}}}},
      {"error -40 in green subtracts the same; the pixel takes the chosen colour", 10, 5,
       colour::pack(100, 60, 100), colour::pack(90, 100, 110), 100,
       {{i, {90, 100, 110}}, {i + 1, {100, 86, 100}}, {i + W - 1, {100, 94, 100}},
        {i + W, {100, 90, 100}}, {i + W + 1, {100, 98, 100}}}},
      {"errors below 16 spread nothing; the quotient truncates toward zero", 10, 5,
       colour::pack(115, 85, 100), colour::pack(100, 100, 100), 100,
       {{i, {100, 100, 100}}}},
      {"each component on its own plane, -255 and 255 give q = -15 and 15", 10, 5,
       colour::pack(0, 255, 120), colour::pack(255, 0, 100), 100,
       {{i, {255, 0, 100}}, {i + 1, {0, 205, 107}}, {i + W - 1, {55, 145, 103}},
        {i + W, {25, 175, 105}}, {i + W + 1, {85, 115, 101}}}},
      {"sums are clamped to 255", 10, 5, colour::pack(255, 250, 250), colour::pack(0, 250, 250),
       250,
       {{i, {0, 250, 250}}, {i + 1, {255, 250, 250}}, {i + W - 1, {255, 250, 250}},
        {i + W, {255, 250, 250}}, {i + W + 1, {255, 250, 250}}}},
      {"differences are clamped to 0", 10, 5, colour::pack(5, 5, 5), colour::pack(255, 5, 5), 5,
       {{i, {255, 5, 5}}, {i + 1, {0, 5, 5}}, {i + W - 1, {0, 5, 5}}, {i + W, {0, 5, 5}},
        {i + W + 1, {0, 5, 5}}}},
      {"at x = 271 right is (0, y + 1) and below right is (0, y + 2)", 271, 5,
       colour::pack(132, 100, 100), colour::pack(100, 100, 100), 100,
       {{271 + 5 * W, {100, 100, 100}}, {0 + 6 * W, {114, 100, 100}},
        {270 + 6 * W, {106, 100, 100}}, {271 + 6 * W, {110, 100, 100}},
        {0 + 7 * W, {102, 100, 100}}}},
      {"at x = 0 below left is (271, y), the end of the same row", 0, 5,
       colour::pack(132, 100, 100), colour::pack(100, 100, 100), 100,
       {{0 + 5 * W, {100, 100, 100}}, {1 + 5 * W, {114, 100, 100}},
        {271 + 5 * W, {106, 100, 100}}, {0 + 6 * W, {110, 100, 100}},
        {1 + 6 * W, {102, 100, 100}}}},
      {"at (271, 158) below right is the spare entry", 271, 158, colour::pack(132, 100, 100),
       colour::pack(100, 100, 100), 100,
       {{271 + 158 * W, {100, 100, 100}}, {0 + 159 * W, {114, 100, 100}},
        {270 + 159 * W, {106, 100, 100}}, {271 + 159 * W, {110, 100, 100}},
        {GRID_PIXELS, {102, 100, 100}}}},
      {"row 159 is never diffused from", 5, 159, colour::pack(200, 200, 200), 0, 100, {}},
      {"a column outside the picture is ignored", 272, 3, colour::pack(200, 200, 200), 0, 100, {}},
      {"a negative position is ignored", -1, -1, colour::pack(200, 200, 200), 0, 100, {}},
  };
  const auto planes = std::make_unique<DiffusionPlanes>();
  for (const DiffuseCase& c : cases) {
    SCOPED_TRACE(c.what);
    planes->r.fill(c.fill);
    planes->g.fill(c.fill);
    planes->b.fill(c.fill);
    diffuseError(*planes, c.colour, c.chosen, c.x, c.y);
    for (int j = 0; j < GRID_ENTRIES; ++j) {
      const auto it = c.changed.find(j);
      const std::array<std::int32_t, 3> expected =
          it != c.changed.end() ? it->second : std::array<std::int32_t, 3>{c.fill, c.fill, c.fill};
      ASSERT_EQ((std::array<std::int32_t, 3>{planes->r[j], planes->g[j],
                                             planes->b[j]}),
                expected)
          << "entry " << j;
    }
  }
}

}  // namespace
}  // namespace zavru::predither
