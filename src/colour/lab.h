#pragma once
// Linear light and CIELAB for the pre-dither modes that mix colours as light mixes: sRGB
// component bytes to linear light, linear light to L*, a*, b* (D65 white), and the palette
// colour nearest in CIELAB.
//
// Whatever decides a colour here uses only +, -, *, / and comparisons of floats (this library
// is built with -ffp-contract=off), and the two tables are built from the same operations
// (cube and fifth roots by Newton's method, no pow or cbrt from the maths library).
// So every choice is the same on every machine and in WebAssembly.
#include <array>
#include <cstdint>

#include "colour/lanes.h"
#include "core/palette.h"

namespace zavru::colour {

struct Lab {
  float l;
  float a;
  float b;
};

// The CIE lightness function f(t) = cbrt(t) above (6/29)^3, t / (3 (6/29)^2) + 4/29 below, as
// a table over t from LAB_T_MIN to LAB_T_MAX, read with linear interpolation. Linear light
// that error diffusion carries past black or white stays inside it; beyond its ends the
// nearest end is taken (only for choosing a colour: the error itself is never cut).
inline constexpr float LAB_T_MIN = -1.0f;
inline constexpr float LAB_T_MAX = 3.0f;
inline constexpr int LAB_TABLE_STEPS = 4096;
inline constexpr float LAB_TABLE_SCALE = LAB_TABLE_STEPS / (LAB_T_MAX - LAB_T_MIN);

struct LinearLightTables {
  // sRGB component byte -> linear light 0-1 (the sRGB transfer function, IEC 61966-2-1).
  std::array<float, 256> linear{};
  // f at LAB_T_MIN + i / LAB_TABLE_SCALE, and one entry more for the interpolation.
  std::array<float, LAB_TABLE_STEPS + 2> f{};
  // f[i + 1] - f[i] (the last entry 0), so that the interpolation, which an error diffusion
  // waits for at every pixel, does not wait for the subtraction too.
  std::array<float, LAB_TABLE_STEPS + 2> rise{};
};

// Built once, on first use.
const LinearLightTables& linearLightTables();

// The sixteen palette colours in linear light (as R, G, B and as X/Xn, Y/Yn, Z/Zn) and in
// CIELAB, component by component; entry k of the CIELAB vectors is lane k % 4 of vector k / 4.
struct LabPalette {
  alignas(64) float r[16];
  alignas(64) float g[16];
  alignas(64) float b[16];
  alignas(64) float x[16];
  alignas(64) float y[16];
  alignas(64) float z[16];
  Floats4 l[4];
  Floats4 a[4];
  Floats4 bStar[4];
};

// Built once per palette, on first use.
const LabPalette& labPaletteOf(PaletteChoice choice);

// sRGB -> XYZ (IEC 61966-2-1), each row divided by the D65 white's component so that the
// white (and every grey) has X/Xn = Y/Yn = Z/Zn.
inline constexpr float XYZ_OF_RGB[3][3] = {
    {0.4124f / 0.9505f, 0.3576f / 0.9505f, 0.1805f / 0.9505f},
    {0.2126f, 0.7152f, 0.0722f},
    {0.0193f / 1.0890f, 0.1192f / 1.0890f, 0.9505f / 1.0890f},
};

inline float lightnessF(const LinearLightTables& tables, float t) {
  float u = (t - LAB_T_MIN) * LAB_TABLE_SCALE;
  u = u < 0.0f ? 0.0f : u;
  u = u > static_cast<float>(LAB_TABLE_STEPS) ? static_cast<float>(LAB_TABLE_STEPS) : u;
  const int i = static_cast<int>(u);
  const float frac = u - static_cast<float>(i);
  return tables.f[i] + frac * tables.rise[i];
}

// X/Xn, Y/Yn, Z/Zn of a colour in linear light.
struct Xyz {
  float x;
  float y;
  float z;
};

inline Xyz xyzOfLinear(float r, float g, float b) {
  return {XYZ_OF_RGB[0][0] * r + XYZ_OF_RGB[0][1] * g + XYZ_OF_RGB[0][2] * b,
          XYZ_OF_RGB[1][0] * r + XYZ_OF_RGB[1][1] * g + XYZ_OF_RGB[1][2] * b,
          XYZ_OF_RGB[2][0] * r + XYZ_OF_RGB[2][1] * g + XYZ_OF_RGB[2][2] * b};
}

// L*, a*, b* of X/Xn, Y/Yn, Z/Zn; they may lie outside 0-1.
inline Lab labOfXyz(const LinearLightTables& tables, float x, float y, float z) {
  const float fx = lightnessF(tables, x);
  const float fy = lightnessF(tables, y);
  const float fz = lightnessF(tables, z);
  return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

// L*, a*, b* of a colour in linear light; the components may lie outside 0-1.
inline Lab labOfLinear(const LinearLightTables& tables, float r, float g, float b) {
  const Xyz xyz = xyzOfLinear(r, g, b);
  return labOfXyz(tables, xyz.x, xyz.y, xyz.z);
}

// The index of the palette entry nearest to lab by the CIELAB distance (dL*^2 + da*^2 + db*^2);
// among distances that differ by less than one part in 2^19 the lowest index wins. A tree of
// minima rather than a scan in index order: in error diffusion the next pixel waits for it.
inline std::int32_t nearestLabIndex(const LabPalette& palette, const Lab& lab) {
  return nearestOfSixteen(palette.l, palette.a, palette.bStar, lab.l, lab.a, lab.b);
}

}  // namespace zavru::colour
