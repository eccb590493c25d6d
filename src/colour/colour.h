#pragma once
// The sixteen C64 colours in RGB and YUV, the two colour distances and the nearest-colour
// searches.
#include <array>
#include <cstdint>

#include "core/grid.h"
#include "core/palette.h"

namespace zavru::colour {

struct Yuv {
  std::int16_t y;
  std::int16_t u;
  std::int16_t v;
  bool operator==(const Yuv&) const = default;
};

// Studio-range BT.601 YCbCr with three-decimal coefficients, computed in double precision in a
// fixed order and rounded half to even. Inputs 0-255.
Yuv rgbToYuv(std::int32_t r, std::int32_t g, std::int32_t b);

// Components of a packed colour 0x00RRGGBB, and packing them back.
constexpr std::int32_t redOf(std::int32_t packed) { return (packed >> 16) & 0xFF; }
constexpr std::int32_t greenOf(std::int32_t packed) { return (packed >> 8) & 0xFF; }
constexpr std::int32_t blueOf(std::int32_t packed) { return packed & 0xFF; }
constexpr std::int32_t pack(std::int32_t r, std::int32_t g, std::int32_t b) {
  return (r & 0xFF) * 65536 + (g & 0xFF) * 256 + (b & 0xFF);
}

constexpr std::int32_t absDiff(std::int32_t a, std::int32_t b) { return a < b ? b - a : a - b; }

// |dR| + |dG| + |dB| of two packed colours 0x00RRGGBB; bits 24-31 play no part.
// Inline: the cell fitting evaluates it millions of times per conversion.
constexpr std::int32_t rgbDistance(std::int32_t a, std::int32_t b) {
  return absDiff(redOf(a), redOf(b)) + absDiff(greenOf(a), greenOf(b)) +
         absDiff(blueOf(a), blueOf(b));
}
// 2 * (dY^2 + dU^2 + dV^2), written as (dY^2 + dU^2) + (dY^2 + dV^2) + (dU^2 + dV^2). The
// factor 2 is part of the value: every sum of these distances adds the doubled values.
constexpr std::int32_t yuvDistance(std::int32_t ya, std::int32_t ua, std::int32_t va,
                                   std::int32_t yb, std::int32_t ub, std::int32_t vb) {
  const std::int32_t dy = absDiff(ya, yb);
  const std::int32_t du = absDiff(ua, ub);
  const std::int32_t dv = absDiff(va, vb);
  return (dy * dy + du * du) + (dy * dy + dv * dv) + (du * du + dv * dv);
}

// The palette colour (0x00RRGGBB) nearest by rgbDistance; the lowest index wins a tie.
std::int32_t nearestPaletteColour(std::int32_t colour, const Palette& palette = PEPTO_PALETTE);
// Index of the palette entry nearest by yuvDistance; the lowest index wins a tie.
std::int32_t nearestPaletteIndexYuv(std::int16_t y, std::int16_t u, std::int16_t v,
                                    const Palette& palette = PEPTO_PALETTE);

// Whether the palette mapping of a pre-dither chooses by YUV: with "Perceptual pre-dither" in
// every mode but Untouched.
constexpr bool mapsByYuv(DitherMode mode, bool perceptualPreDither) {
  return perceptualPreDither && mode != DitherMode::Untouched;
}

// Replaces every working pixel by a palette colour (the last step of every pre-dither pass).
// By YUV it also sets the planes to the chosen entry's Y, U, V; by RGB the planes stay.
// The palette is the working picture's own (work.palette).
void mapToPalette(WorkingPicture& work, bool byYuv);
// The same for picture rows firstRow to endRow - 1 only.
void mapToPalette(WorkingPicture& work, bool byYuv, int firstRow, int endRow);

// rgbToYuv of count packed colours at once: (ys[i], us[i], vs[i]) = rgbToYuv of packed[i]'s
// components, exactly.
void yuvOfPixels(const std::int32_t* packed, int count, std::int16_t* ys, std::int16_t* us,
                 std::int16_t* vs);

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
