// The two palettes: their Y, U, V are what rgbToYuv gives, every entry is told apart by both
// metrics, and the pre-dither then uses only the chosen palette's colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "colour/colour.h"
#include "core/palette.h"
#include "predither/predither.h"

namespace zavru::colour {
namespace {

TEST(PaletteChoice, TablesHoldTheirOwnYuvAndTellEveryEntryApart) {
  for (PaletteChoice choice : {PaletteChoice::Pepto, PaletteChoice::Colodore}) {
    const Palette& p = paletteOf(choice);
    std::set<std::tuple<int, int, int>> yuvs;
    for (int k = 0; k < 16; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(rgbToYuv(p.r[k], p.g[k], p.b[k]), (Yuv{p.y[k], p.u[k], p.v[k]}));
      EXPECT_EQ(p.rgb[k], pack(p.r[k], p.g[k], p.b[k]));
      yuvs.insert({p.y[k], p.u[k], p.v[k]});
      EXPECT_EQ(nearestPaletteColour(p.rgb[k], p), p.rgb[k]);
      EXPECT_EQ(nearestPaletteIndexYuv(p.y[k], p.u[k], p.v[k], p), k);
    }
    EXPECT_EQ(yuvs.size(), 16u);
  }
  // Pepto is the table the converter always had.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(PEPTO_PALETTE.rgb[k], PALETTE_RGB[k]);
  // Colodore's red is the well-known 0x813338, its light blue 0x706DEB.
  EXPECT_EQ(COLODORE_PALETTE.rgb[2], 0x813338);
  EXPECT_EQ(COLODORE_PALETTE.rgb[14], 0x706DEB);
}

TEST(PaletteChoice, PreDitherUsesOnlyTheChosenColours) {
  PackedGrid source{};
  for (int i = 0; i < GRID_PIXELS; ++i) source[i] = (i * 2654435761u) & 0xFFFFFF;
  const std::set<std::int32_t> colodore(COLODORE_PALETTE.rgb.begin(), COLODORE_PALETTE.rgb.end());
  for (DitherMode mode : {DitherMode::NoDither, DitherMode::Ordered, DitherMode::CustomDispersion,
                          DitherMode::ErrorDiffusion, DitherMode::BalancedOrdered}) {
    for (bool perceptual : {false, true}) {
      Settings settings;
      settings.ditherMode = mode;
      settings.perceptualPreDither = perceptual;
      settings.palette = PaletteChoice::Colodore;
      auto work = std::make_unique<WorkingPicture>();
      auto diffusion = std::make_unique<predither::DiffusionPlanes>();
      predither::preDither(source, settings, *work, *diffusion);
      EXPECT_EQ(work->palette, PaletteChoice::Colodore);
      int outside = 0;
      for (int i = 0; i < GRID_PIXELS; ++i) outside += colodore.count(work->pixels[i]) == 0;
      EXPECT_EQ(outside, 0) << static_cast<int>(mode) << " " << perceptual;
    }
  }
}

}  // namespace
}  // namespace zavru::colour
