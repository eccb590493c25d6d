// "Error Diffusion" and "Balanced Ordered" through the stage's own interface: what they promise
// a picture (greys stay grey, the brightness is kept, the strength is the share of the error
// passed on, the rows run serpentine), and that their bytes stay as recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "colour/colour.h"
#include "colour/lab.h"
#include "predither/predither.h"

namespace zavru::predither {
namespace {

constexpr std::int32_t BLACK = 0x000000;
constexpr std::int32_t DARK_GREY = 0x444444;

struct Pass {
  DitherMode mode;
  std::int32_t strength = DEFAULT_DIFFUSION_STRENGTH;
  PaletteChoice palette = PaletteChoice::Pepto;
};

std::string describe(const Pass& run) {
  return std::string(ditherModeName(run.mode).display) + " strength " +
         std::to_string(run.strength) +
         (run.palette == PaletteChoice::Colodore ? " Colodore" : " Pepto");
}

class LinearLightTest : public ::testing::Test {
 protected:
  void fill(const std::function<std::int32_t(int, int)>& pixel) {
    for (int y = 0; y < GRID_HEIGHT; ++y) {
      for (int x = 0; x < GRID_WIDTH; ++x) (*source)[x + y * GRID_WIDTH] = pixel(x, y);
    }
  }
  const WorkingPicture& run(const Pass& r, bool perceptualPreDither = true) {
    Settings settings;
    settings.ditherMode = r.mode;
    settings.diffusionStrength = r.strength;
    settings.palette = r.palette;
    settings.perceptualPreDither = perceptualPreDither;
    preDither(*source, settings, *work, *scratch);
    return *work;
  }
  std::int32_t at(int x, int y) const { return work->pixels[x + y * GRID_WIDTH]; }
  // The mean luminance, in linear light, of a grid's picture.
  static double meanLuminance(const PackedGrid& grid) {
    const colour::LinearLightTables& t = colour::linearLightTables();
    double sum = 0;
    for (int i = 0; i < GRID_PIXELS; ++i) {
      const std::int32_t p = grid[i];
      sum += 0.2126 * t.linear[colour::redOf(p)] + 0.7152 * t.linear[colour::greenOf(p)] +
             0.0722 * t.linear[colour::blueOf(p)];
    }
    return sum / GRID_PIXELS;
  }

  std::unique_ptr<PackedGrid> source = std::make_unique<PackedGrid>();
  std::unique_ptr<WorkingPicture> work = std::make_unique<WorkingPicture>();
  std::unique_ptr<DiffusionPlanes> scratch = std::make_unique<DiffusionPlanes>();
};

// A picture with gradients, hard edges and noise, so that there are errors to carry and
// near-ties to break.
std::int32_t photoLike(int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  const int noise = static_cast<int>(h % 41) - 20;
  return colour::pack(std::clamp(x * 255 / 271 + noise, 0, 255),
                      std::clamp(y * 255 / 159 - noise, 0, 255),
                      std::clamp(((x / 34 + y / 20) % 2 ? 200 : 40) + noise, 0, 255));
}

// Every grey of a ramp (and a little noise in the grey level, never in the hue) gets a neutral
// palette colour: no hue creeps in, so the blurred picture has no cast at all.
TEST_F(LinearLightTest, GreysStayGrey) {
  fill([](int x, int y) {
    const int v = std::clamp(x * 255 / 271 + (x * 7 + y * 13) % 9 - 4, 0, 255);
    return colour::pack(v, v, v);
  });
  const Pass runs[] = {
      {DitherMode::ErrorDiffusion},
      {DitherMode::ErrorDiffusion, 0},
      {DitherMode::ErrorDiffusion, 100},
      {DitherMode::ErrorDiffusion, 75, PaletteChoice::Colodore},
      {DitherMode::BalancedOrdered},
      {DitherMode::BalancedOrdered, 75, PaletteChoice::Colodore},
  };
  for (const Pass& r : runs) {
    SCOPED_TRACE(describe(r));
    const WorkingPicture& w = run(r);
    std::set<std::int32_t> used;
    for (int i = 0; i < GRID_PIXELS; ++i) used.insert(w.pixels[i]);
    for (const std::int32_t p : used) {
      EXPECT_TRUE(colour::redOf(p) == colour::greenOf(p) && colour::greenOf(p) == colour::blueOf(p))
          << std::hex << p;
    }
    EXPECT_EQ(used.size(), 5u);  // all five greys of the palette take part
  }
}

// Flat areas of black and white stay flat in both modes. Balanced Ordered keeps the brightness
// of flat greys, as the eye sees it (L* of the mean light), where Ordered darkens them: on
// every level nearer than Ordered, on the whole within 1.5 L*, and nowhere far off.
TEST_F(LinearLightTest, BlackAndWhiteStayFlatAndBalancedOrderedKeepsTheBrightness) {
  for (const DitherMode mode : {DitherMode::ErrorDiffusion, DitherMode::BalancedOrdered}) {
    for (const std::int32_t flat : {0x000000, 0xFFFFFF}) {
      fill([&](int, int) { return flat; });
      const WorkingPicture& w = run({mode});
      EXPECT_EQ(std::count(w.pixels.begin(), w.pixels.begin() + GRID_PIXELS, flat), GRID_PIXELS)
          << ditherModeName(mode).display << " " << std::hex << flat;
    }
  }
  const auto lightness = [](double y) { return 116.0 * std::cbrt(y) - 16.0; };
  double sum = 0;
  double sumOfSizes = 0;
  int levels = 0;
  for (int level = 16; level < 256; level += 16) {
    fill([&](int, int) { return level * 0x010101; });
    const double wanted = lightness(meanLuminance(*source));
    const double balanced = lightness(meanLuminance(run({DitherMode::BalancedOrdered}).pixels));
    const double ordered = lightness(meanLuminance(run({DitherMode::Ordered}).pixels));
    EXPECT_LT(std::fabs(balanced - wanted), std::fabs(ordered - wanted)) << level;
    EXPECT_LT(std::fabs(balanced - wanted), 8.0) << level;
    sum += balanced - wanted;
    sumOfSizes += std::fabs(balanced - wanted);
    ++levels;
  }
  EXPECT_LT(std::fabs(sum / levels), 1.5);
  EXPECT_LT(sumOfSizes / levels, 3.0);
}

// 0: every pixel its own nearest colour in CIELAB. 100: the whole error goes on, so a flat
// grey between two palette greys comes out with its own mean light; 75 keeps less of it. Values
// outside 0-100 are taken as the nearer end.
TEST_F(LinearLightTest, StrengthIsTheShareOfTheErrorPassedOn) {
  fill(photoLike);
  const colour::LinearLightTables& t = colour::linearLightTables();
  const colour::LabPalette& lab = colour::labPaletteOf(PaletteChoice::Pepto);
  run({DitherMode::ErrorDiffusion, 0});
  for (int i = 0; i < GRID_PIXELS; ++i) {
    const std::int32_t p = (*source)[i];
    const std::int32_t k = colour::nearestLabIndex(
        lab, colour::labOfLinear(t, t.linear[colour::redOf(p)], t.linear[colour::greenOf(p)],
                                 t.linear[colour::blueOf(p)]));
    ASSERT_EQ(work->pixels[i], PEPTO_PALETTE.rgb[k]) << i;
  }
  const PackedGrid none = work->pixels;
  EXPECT_EQ(run({DitherMode::ErrorDiffusion, -20}).pixels, none);
  const PackedGrid full = run({DitherMode::ErrorDiffusion, 100}).pixels;
  EXPECT_EQ(run({DitherMode::ErrorDiffusion, 250}).pixels, full);

  fill([](int, int) { return 0x505050; });  // between dark grey and grey
  const double wanted = meanLuminance(*source);
  const double atFull = meanLuminance(run({DitherMode::ErrorDiffusion, 100}).pixels);
  const double atDefault = meanLuminance(run({DitherMode::ErrorDiffusion}).pixels);
  EXPECT_NEAR(atFull, wanted, 0.005 * wanted);
  EXPECT_GT(std::fabs(atDefault - wanted), std::fabs(atFull - wanted));
}

// One row of a grey just darker than the midpoint between black and dark grey, on black: the
// row's first pixel has nothing carried to it and is black, the next gets its error and is dark
// grey, and so on. Even rows start at the left, odd rows at the right.
TEST_F(LinearLightTest, RowsRunSerpentine) {
  struct Case {
    int row;
    int first;  // the first pixel of the row, then its neighbours in the row's direction
    int step;
  };
  for (const Case c : {Case{0, 0, 1}, Case{1, GRID_WIDTH - 1, -1}, Case{6, 0, 1},
                       Case{7, GRID_WIDTH - 1, -1}}) {
    fill([&](int, int y) { return y == c.row ? 0x242424 : BLACK; });
    run({DitherMode::ErrorDiffusion});
    for (int n = 0; n < 4; ++n) {
      EXPECT_EQ(at(c.first + n * c.step, c.row), n % 2 == 0 ? BLACK : DARK_GREY)
          << "row " << c.row << " pixel " << n;
    }
  }
}

// The planes hold the chosen entries' Y, U, V whatever "Perceptual pre-dither" says, which
// changes nothing; a run leaves nothing behind in the scratch that the next one could see.
TEST_F(LinearLightTest, PlanesHoldTheChosenColoursAndEveryRunStartsAfresh) {
  fill(photoLike);
  for (const Pass& r : {Pass{DitherMode::ErrorDiffusion}, Pass{DitherMode::BalancedOrdered},
                       Pass{DitherMode::ErrorDiffusion, 75, PaletteChoice::Colodore}}) {
    SCOPED_TRACE(describe(r));
    const Palette& palette = paletteOf(r.palette);
    auto first = std::make_unique<WorkingPicture>(run(r, true));
    for (int i = 0; i < GRID_PIXELS; ++i) {
      const auto k = std::find(palette.rgb.begin(), palette.rgb.end(), first->pixels[i]) -
                     palette.rgb.begin();
      ASSERT_LT(k, 16) << i;
      ASSERT_EQ(first->y[i], palette.y[k]) << i;
      ASSERT_EQ(first->u[i], palette.u[k]) << i;
      ASSERT_EQ(first->v[i], palette.v[k]) << i;
    }
    run({DitherMode::ErrorDiffusion, 100});
    run({DitherMode::CustomDispersion});
    const WorkingPicture& again = run(r, false);
    EXPECT_EQ(again.pixels, first->pixels);
    EXPECT_EQ(again.u, first->u);
  }
}

// The bytes as recorded: the choices are made in plain float arithmetic so that every build,
// native or WebAssembly, makes these same ones; a change here changes every picture converted
// in these modes.
TEST_F(LinearLightTest, TheSameBytesAsRecorded) {
  fill(photoLike);
  const auto digest = [](const PackedGrid& grid) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a over the 43 520 pixels
    for (int i = 0; i < GRID_PIXELS; ++i) {
      for (int shift = 0; shift < 32; shift += 8) {
        h = (h ^ ((static_cast<std::uint32_t>(grid[i]) >> shift) & 0xFF)) * 1099511628211ull;
      }
    }
    return h;
  };
  struct Case {
    Pass pass;
    std::uint64_t digest;
  };
  const Case cases[] = {
      {{DitherMode::ErrorDiffusion}, 13163382501437109952ull},
      {{DitherMode::ErrorDiffusion, 40}, 11907748107086739968ull},
      {{DitherMode::ErrorDiffusion, 75, PaletteChoice::Colodore}, 1898092411267821129ull},
      {{DitherMode::BalancedOrdered}, 950847109609045901ull},
      {{DitherMode::BalancedOrdered, 75, PaletteChoice::Colodore}, 9009227768219029548ull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(digest(run(c.pass).pixels), c.digest) << describe(c.pass);
  }
}

}  // namespace
}  // namespace zavru::predither
