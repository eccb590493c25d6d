#pragma once
// The sixteen C64 colours in RGB and YUV, the two colour distances and the nearest-colour
// searches.
#include <array>
#include <cstdint>

#include "app/converter_state.h"

namespace zavru::colour {

struct Yuv {
  std::int16_t y;
  std::int16_t u;
  std::int16_t v;
  bool operator==(const Yuv&) const = default;
};

// Fills paletteRGB, paletteR, paletteG and paletteB.
void fillPaletteTables(ConverterState& state);
// Fills paletteY, paletteU and paletteV from the component tables.
void buildPaletteYuv(ConverterState& state);

// Studio-range BT.601 YCbCr with three-decimal coefficients, computed in double precision in a
// fixed order and rounded half to even.
Yuv rgbToYuv(std::int32_t r, std::int32_t g, std::int32_t b);

// |dR| + |dG| + |dB| of two packed colours 0x00RRGGBB.
std::int32_t rgbDistance(std::int32_t a, std::int32_t b);
// 2 * (dY^2 + dU^2 + dV^2), written as (dY^2 + dU^2) + (dY^2 + dV^2) + (dU^2 + dV^2).
std::int32_t yuvDistance(std::int32_t ya, std::int32_t ua, std::int32_t va, std::int32_t yb,
                         std::int32_t ub, std::int32_t vb);

// paletteRGB of the entry nearest by rgbDistance; the lowest index wins a tie.
std::int32_t nearestPaletteColour(const ConverterState& state, std::int32_t colour);
// Index of the entry nearest by yuvDistance; the lowest index wins a tie.
std::int32_t nearestPaletteIndexYuv(const ConverterState& state, std::int16_t y, std::int16_t u,
                                    std::int16_t v);

// Replaces every working pixel by a palette colour (the last step of every pre-dither pass).
void mapToPalette(ConverterState& state);

// Packed 0x00RRGGBB <-> drawing colour 0x00BBGGRR: bytes 0 and 2 exchanged.
constexpr std::uint32_t toDrawingColour(std::int32_t packed) {
  const auto v = static_cast<std::uint32_t>(packed);
  return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
}
constexpr std::int32_t fromDrawingColour(std::uint32_t drawing) {
  return static_cast<std::int32_t>(((drawing & 0xFF) << 16) | (drawing & 0xFF00) |
                                   ((drawing >> 16) & 0xFF));
}

}  // namespace zavru::colour
