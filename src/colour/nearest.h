#pragma once
// The two nearest-colour searches over the sixteen palette entries, many entries at once: the
// form the pre-dither runs for every pixel. They give exactly what nearestPaletteColour and
// nearestPaletteIndexYuv give, ties included.
//
// Each entry's distance becomes a key: the distance shifted left by four bits with the entry's
// index in those four bits. The smallest key then names the nearest entry and, among entries
// at equal distance, the lowest index; so the search is a tree of minima over all sixteen keys
// instead of a scan in index order, and the compiler keeps it in vector registers.
#include <cstdint>

#include "colour/lanes.h"
#include "core/palette.h"

namespace zavru::colour {

// A palette laid out for the searches.
struct PaletteLanes {
  // R, G, B: entry k in lane k % 8 of vector k / 8.
  Shorts8 r[2];
  Shorts8 g[2];
  Shorts8 b[2];
  // Y, U, V: entry k in lane k % 4 of vector k / 4.
  Floats4 y[4];
  Floats4 u[4];
  Floats4 v[4];
};

// Built once per palette, on first use.
const PaletteLanes& paletteLanesOf(PaletteChoice choice);

// The index of the entry nearest to (r, g, b), components 0-255, by |dR| + |dG| + |dB|
// (as nearestPaletteColour). A distance is at most 765, so its key fits 16 bits.
inline std::int32_t nearestRgbIndex(const PaletteLanes& p, std::int32_t r, std::int32_t g,
                                    std::int32_t b) {
  const auto sr = static_cast<std::int16_t>(r);
  const auto sg = static_cast<std::int16_t>(g);
  const auto sb = static_cast<std::int16_t>(b);
  const Shorts8 vr = {sr, sr, sr, sr, sr, sr, sr, sr};
  const Shorts8 vg = {sg, sg, sg, sg, sg, sg, sg, sg};
  const Shorts8 vb = {sb, sb, sb, sb, sb, sb, sb, sb};
  const auto distance = [](Shorts8 a, Shorts8 b) {
    const Shorts8 d = a - b;
    return d < 0 ? -d : d;
  };
  Shorts8 keys[2];
  for (int j = 0; j < 2; ++j) {
    const Shorts8 d = distance(vr, p.r[j]) + distance(vg, p.g[j]) + distance(vb, p.b[j]);
    const auto first = static_cast<std::int16_t>(8 * j);
    const Shorts8 index = {first,
                           static_cast<std::int16_t>(first + 1),
                           static_cast<std::int16_t>(first + 2),
                           static_cast<std::int16_t>(first + 3),
                           static_cast<std::int16_t>(first + 4),
                           static_cast<std::int16_t>(first + 5),
                           static_cast<std::int16_t>(first + 6),
                           static_cast<std::int16_t>(first + 7)};
    keys[j] = (d << 4) | index;
  }
  Shorts8 m = smallerLanes(keys[0], keys[1]);
  m = smallerLanes(m, __builtin_shufflevector(m, m, 4, 5, 6, 7, 0, 1, 2, 3));
  m = smallerLanes(m, __builtin_shufflevector(m, m, 2, 3, 0, 1, 6, 7, 4, 5));
  m = smallerLanes(m, __builtin_shufflevector(m, m, 1, 0, 3, 2, 5, 4, 7, 6));
  return m[0] & 15;
}

// The index of the entry nearest to (y, u, v), each 0-255, by dY^2 + dU^2 + dV^2 (half of
// yuvDistance, so the same order and the same ties, as nearestPaletteIndexYuv). In floats
// every step is exact: the squares and their sums are whole numbers below 2^18. And a float
// that is not negative orders like its bits read as an integer, consecutive whole numbers below
// 2^20 differing there by at least 16: so the four low bits can carry the index.
inline std::int32_t nearestYuvIndex(const PaletteLanes& p, std::int32_t y, std::int32_t u,
                                    std::int32_t v) {
  return nearestOfSixteen(p.y, p.u, p.v, static_cast<float>(y), static_cast<float>(u),
                          static_cast<float>(v));
}

}  // namespace zavru::colour
