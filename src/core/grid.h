#pragma once
// The picture's sizes and the grids every stage passes on: one value per pixel of the
// 272 x 160 picture, row-major, pixel (x, y) at index x + y * 272.
#include <array>
#include <cstdint>

#include "core/palette.h"

namespace zavru {

// The picture is 272 x 160 pixels: 34 x 20 cells of 8 x 8.
inline constexpr int GRID_WIDTH = 272;
inline constexpr int GRID_HEIGHT = 160;
inline constexpr int GRID_PIXELS = GRID_WIDTH * GRID_HEIGHT;  // 43 520
// Every grid has one entry more than the picture: the error diffusion may write entry 43 520,
// which lies outside the picture and is never read.
inline constexpr int GRID_ENTRIES = GRID_PIXELS + 1;
inline constexpr int CELL_COLUMNS = 34;
inline constexpr int CELL_ROWS = 20;

// The pre-dither modes. 0-3 are the dither combo box's items in order; 4 and 5 mix the colours
// in linear light and choose them in CIELAB (names and parsing: core/dither_modes.h).
enum class DitherMode : std::int32_t {
  Untouched = 0,
  NoDither = 1,
  Ordered = 2,
  CustomDispersion = 3,
  ErrorDiffusion = 4,   // serpentine error diffusion at settings.diffusionStrength
  BalancedOrdered = 5,  // the 8 x 8 Bayer threshold centred on zero
};

// What shows behind the ink in one 4-pixel half of a cell line.
enum class UnderlayChoice : std::int32_t {
  Paper = 0,               // sprite bit pair 00: transparent, the line's paper shows
  SpriteMulticolour0 = 1,  // bit pair 01: $D025
  SpriteMulticolour1 = 2,  // bit pair 11: $D026
  SpriteColour = 3,        // bit pair 10: the sprite's own colour, $D027 + s
};

using PackedGrid = std::array<std::int32_t, GRID_ENTRIES>;  // 0x00RRGGBB per pixel
using PlaneGrid = std::array<std::int16_t, GRID_ENTRIES>;   // Y, U or V per pixel
using CellBuffer = std::array<std::int32_t, 64>;            // entry (x, line) at line * 8 + x
using CellPlane = std::array<std::int16_t, 64>;
// The 64 KiB of C64 memory, indexed by address.
using MemoryImage = std::array<std::uint8_t, 65536>;

// The pre-dithered picture the conversion works on: palette colours (or, for "Untouched", any
// colours) and each pixel's Y, U, V.
// The conversion matches against the palette the picture was reduced to.
struct WorkingPicture {
  PackedGrid pixels{};
  PlaneGrid y{};
  PlaneGrid u{};
  PlaneGrid v{};
  PaletteChoice palette = PaletteChoice::Pepto;
};

// What a conversion shows: the picture as the C64 shows it, its sprite layer alone (black
// where the sprites are transparent) and its bitmap layer alone.
struct ResultGrids {
  PackedGrid result{};
  PackedGrid spriteLayer{};
  PackedGrid bitmapLayer{};
};

}  // namespace zavru
