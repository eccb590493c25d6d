#include "colour/lab.h"

#include <cfloat>

#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "the CIELAB tables need float and double arithmetic without excess precision"
#endif
#if defined(__FAST_MATH__)
#error "the CIELAB tables must not be built with -ffast-math"
#endif

namespace zavru::colour {

namespace {

// The n-th root of a (0 < a <= 1) by Newton's method from 1, which stays above the root and
// falls towards it; the steps end when one no longer falls. Basic double arithmetic only, so
// the result is the same wherever it is computed.
double rootFromAbove(double a, int n) {
  double y = 1.0;
  for (int step = 0; step < 200; ++step) {
    double power = 1.0;  // y^(n - 1)
    for (int i = 1; i < n; ++i) power = power * y;
    const double next = ((n - 1) * y + a / power) / n;
    if (!(next < y)) break;
    y = next;
  }
  return y;
}

// Cube root of any a >= 0: scaled by powers of 8 into (1/8, 1] first.
double cubeRoot(double a) {
  if (a <= 0.0) return 0.0;
  double scale = 1.0;
  while (a > 1.0) {
    a = a / 8.0;
    scale = scale * 2.0;
  }
  while (a <= 0.125) {
    a = a * 8.0;
    scale = scale / 2.0;
  }
  return rootFromAbove(a, 3) * scale;
}

// The sRGB transfer function: linear light of a component c = byte / 255.
double linearOfComponent(int byte) {
  const double c = byte / 255.0;
  if (c <= 0.04045) return c / 12.92;
  const double x = (c + 0.055) / 1.055;
  // x^2.4 = x^2 * (x^2)^(1/5)
  const double square = x * x;
  return square * rootFromAbove(square, 5);
}

// f of the CIE lightness: the cube root, with a straight line near black.
double lightnessFunction(double t) {
  constexpr double DELTA = 6.0 / 29.0;
  if (t > DELTA * DELTA * DELTA) return cubeRoot(t);
  return t / (3.0 * DELTA * DELTA) + 4.0 / 29.0;
}

LinearLightTables buildTables() {
  LinearLightTables tables;
  for (int byte = 0; byte < 256; ++byte) {
    tables.linear[byte] = static_cast<float>(linearOfComponent(byte));
  }
  for (int i = 0; i < LAB_TABLE_STEPS + 2; ++i) {
    const double t = LAB_T_MIN + static_cast<double>(i) / LAB_TABLE_SCALE;
    tables.f[i] = static_cast<float>(lightnessFunction(t));
  }
  for (int i = 0; i < LAB_TABLE_STEPS + 1; ++i) tables.rise[i] = tables.f[i + 1] - tables.f[i];
  return tables;
}

LabPalette buildLabPalette(const Palette& palette) {
  const LinearLightTables& tables = linearLightTables();
  LabPalette out{};
  for (int k = 0; k < 16; ++k) {
    out.r[k] = tables.linear[palette.r[k]];
    out.g[k] = tables.linear[palette.g[k]];
    out.b[k] = tables.linear[palette.b[k]];
    const Xyz xyz = xyzOfLinear(out.r[k], out.g[k], out.b[k]);
    out.x[k] = xyz.x;
    out.y[k] = xyz.y;
    out.z[k] = xyz.z;
    const Lab lab = labOfXyz(tables, xyz.x, xyz.y, xyz.z);
    out.l[k / 4][k % 4] = lab.l;
    out.a[k / 4][k % 4] = lab.a;
    out.bStar[k / 4][k % 4] = lab.b;
  }
  return out;
}

}  // namespace

const LinearLightTables& linearLightTables() {
  static const LinearLightTables tables = buildTables();
  return tables;
}

const LabPalette& labPaletteOf(PaletteChoice choice) {
  static const LabPalette pepto = buildLabPalette(PEPTO_PALETTE);
  static const LabPalette colodore = buildLabPalette(COLODORE_PALETTE);
  return choice == PaletteChoice::Colodore ? colodore : pepto;
}

}  // namespace zavru::colour
