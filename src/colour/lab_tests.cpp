// The linear-light and CIELAB tables, which are built without the maths library, against the
// maths library; and the nearest-colour search in CIELAB.
#include "colour/lab.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zavru::colour {
namespace {

double srgbToLinear(int byte) {
  const double c = byte / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double cieF(double t) {
  constexpr double D = 6.0 / 29.0;
  return t > D * D * D ? std::cbrt(t) : t / (3 * D * D) + 4.0 / 29.0;
}

TEST(LinearLightTables, HoldTheTransferAndLightnessFunctionsToFloatPrecision) {
  const LinearLightTables& t = linearLightTables();
  for (int byte = 0; byte < 256; ++byte) {
    const double expected = srgbToLinear(byte);
    EXPECT_NEAR(t.linear[byte], expected, 1e-7 * expected + 1e-12) << byte;
  }
  EXPECT_EQ(t.linear[0], 0.0f);
  EXPECT_EQ(t.linear[255], 1.0f);
  for (int i = 0; i < LAB_TABLE_STEPS + 2; ++i) {
    const double at = LAB_T_MIN + i / static_cast<double>(LAB_TABLE_SCALE);
    EXPECT_NEAR(t.f[i], cieF(at), 2e-7 * std::fabs(cieF(at)) + 1e-9) << at;
  }
  // Between the entries the interpolation stays within 0.01 of L* even where f bends most.
  for (double y = 0.0; y <= 1.0; y += 1.0 / 1000) {
    EXPECT_NEAR(116.0 * lightnessF(t, static_cast<float>(y)), 116.0 * cieF(y), 0.01) << y;
  }
}

TEST(LabPalette, HoldsEachPalettesColoursInCielab) {
  // Every entry against the double-precision formulas.
  for (PaletteChoice choice : {PaletteChoice::Pepto, PaletteChoice::Colodore}) {
    const Palette& palette = paletteOf(choice);
    const LabPalette& lab = labPaletteOf(choice);
    for (int k = 0; k < 16; ++k) {
      const double r = srgbToLinear(palette.r[k]);
      const double g = srgbToLinear(palette.g[k]);
      const double b = srgbToLinear(palette.b[k]);
      const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.9505;
      const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
      const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.0890;
      EXPECT_NEAR(lab.l[k / 4][k % 4], 116 * cieF(y) - 16, 0.01) << k;
      EXPECT_NEAR(lab.a[k / 4][k % 4], 500 * (cieF(x) - cieF(y)), 0.02) << k;
      EXPECT_NEAR(lab.bStar[k / 4][k % 4], 200 * (cieF(y) - cieF(z)), 0.02) << k;
      EXPECT_EQ(lab.r[k], linearLightTables().linear[palette.r[k]]);
    }
  }
}

TEST(NearestLabIndex, FindsEveryEntryAndTheNearestBetweenThem) {
  const LinearLightTables& t = linearLightTables();
  for (PaletteChoice choice : {PaletteChoice::Pepto, PaletteChoice::Colodore}) {
    const LabPalette& lab = labPaletteOf(choice);
    for (int k = 0; k < 16; ++k) {
      EXPECT_EQ(nearestLabIndex(lab, labOfLinear(t, lab.r[k], lab.g[k], lab.b[k])), k) << k;
    }
  }
  // Greys between black and Pepto's dark grey (L* 28.9): the lower half goes to black.
  const LabPalette& pepto = labPaletteOf(PaletteChoice::Pepto);
  EXPECT_EQ(nearestLabIndex(pepto, {14.0f, 0.0f, 0.0f}), 0);
  EXPECT_EQ(nearestLabIndex(pepto, {15.0f, 0.0f, 0.0f}), 11);
  // Far beyond white, as error diffusion may carry a pixel: still white.
  EXPECT_EQ(nearestLabIndex(pepto, {300.0f, 0.0f, 0.0f}), 1);
}

}  // namespace
}  // namespace zavru::colour
