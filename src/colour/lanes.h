#pragma once
// Small vectors of lanes (GCC's and Clang's vector extension, which becomes SSE2 on x86-64 and
// SIMD128 in WebAssembly): the palette searches compare several palette entries at once.
#include <cstdint>

namespace zavru::colour {

using Floats4 = float __attribute__((vector_size(16)));
using Keys4 = std::int32_t __attribute__((vector_size(16)));
using Shorts8 = std::int16_t __attribute__((vector_size(16)));

// The smaller of each pair of lanes.
inline Keys4 smallerLanes(Keys4 x, Keys4 y) {
  const Keys4 xFirst = x < y;  // all bits set where x is smaller
  return (x & xFirst) | (y & ~xFirst);
}
inline Shorts8 smallerLanes(Shorts8 x, Shorts8 y) {
  const Shorts8 xFirst = x < y;
  return (x & xFirst) | (y & ~xFirst);
}

}  // namespace zavru::colour
