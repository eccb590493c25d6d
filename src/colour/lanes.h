#pragma once
// Small vectors of lanes (GCC's and Clang's vector extension, which becomes SSE2 on x86-64 and
// SIMD128 in WebAssembly): the palette searches compare several palette entries at once.
#include <cstdint>

#include "core/library_compat.h"

namespace zavru::colour {

using Floats4 = float __attribute__((vector_size(16)));
using Keys4 = std::int32_t __attribute__((vector_size(16)));
using Shorts8 = std::int16_t __attribute__((vector_size(16)));

// The smaller of each pair of lanes (one instruction where the machine has it: pminsw, and
// i16x8.min_s and i32x4.min_s in WebAssembly).
inline Keys4 smallerLanes(Keys4 x, Keys4 y) { return x < y ? x : y; }
inline Shorts8 smallerLanes(Shorts8 x, Shorts8 y) { return x < y ? x : y; }

// The index of the nearest of sixteen points to (c0, c1, c2) by the squared distance, the
// points' components laid out as entry k in lane k % 4 of vector k / 4 of p0, p1 and p2; among
// distances that differ by less than one part in 2^19, the lowest index wins.
//
// Each distance becomes a key: its bits (a float that is not negative orders like its bits read
// as an integer) with the lowest four replaced by the entry's index, so the smallest key names
// the nearest entry, and the search is a tree of minima instead of a scan in index order.
inline std::int32_t nearestOfSixteen(const Floats4 (&p0)[4], const Floats4 (&p1)[4],
                                     const Floats4 (&p2)[4], float c0, float c1, float c2) {
  const Floats4 v0 = {c0, c0, c0, c0};
  const Floats4 v1 = {c1, c1, c1, c1};
  const Floats4 v2 = {c2, c2, c2, c2};
  Keys4 keys[4];
  for (int j = 0; j < 4; ++j) {
    const Floats4 d0 = v0 - p0[j];
    const Floats4 d1 = v1 - p1[j];
    const Floats4 d2 = v2 - p2[j];
    const Floats4 d = d0 * d0 + d1 * d1 + d2 * d2;
    const Keys4 index = {4 * j, 4 * j + 1, 4 * j + 2, 4 * j + 3};
    keys[j] = (bit_cast<Keys4>(d) & ~15) | index;
  }
  const Keys4 m = smallerLanes(smallerLanes(keys[0], keys[1]), smallerLanes(keys[2], keys[3]));
  const std::int32_t low = m[0] < m[1] ? m[0] : m[1];
  const std::int32_t high = m[2] < m[3] ? m[2] : m[3];
  return (low < high ? low : high) & 15;
}

}  // namespace zavru::colour
