#pragma once
// Small vectors of lanes (GCC's and Clang's vector extension, which becomes SSE2 on x86-64 and
// SIMD128 in WebAssembly): the palette searches compare several palette entries at once.
#include <cstdint>

namespace zavru::colour {

using Floats4 = float __attribute__((vector_size(16)));
using Keys4 = std::int32_t __attribute__((vector_size(16)));
using Shorts8 = std::int16_t __attribute__((vector_size(16)));

// The smaller of each pair of lanes (one instruction where the machine has it: pminsw, and
// i16x8.min_s and i32x4.min_s in WebAssembly).
inline Keys4 smallerLanes(Keys4 x, Keys4 y) { return x < y ? x : y; }
inline Shorts8 smallerLanes(Shorts8 x, Shorts8 y) { return x < y ? x : y; }

}  // namespace zavru::colour
