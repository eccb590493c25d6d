#pragma once
// What the user chooses for a conversion: the pre-dither, the two perceptual options and,
// in manual mode, the seven sprite colours.
#include <array>
#include <cstdint>

#include "core/dither_modes.h"
#include "core/grid.h"

namespace zavru {

// The seven sprite colours as palette indices: $D025, $D026 (shared by all sprites) and
// $D027-$D02B (each sprite's own).
struct SpriteColours {
  std::int32_t multicolour0 = 0;
  std::int32_t multicolour1 = 0;
  std::array<std::int32_t, 5> sprite{};
  bool operator==(const SpriteColours&) const = default;
};

struct Settings {
  DitherMode ditherMode = DitherMode::Ordered;
  bool perceptualPreDither = true;   // choose the pre-dither's palette colours by YUV
  bool perceptualConversion = false;  // fit cells and vote sprite colours by YUV
  bool manualMode = false;            // use `colours` instead of searching for them
  SpriteColours colours;              // read in manual mode only; indices 0-15
  PaletteChoice palette = PaletteChoice::Pepto;  // the colours matched and shown
  // Error Diffusion only: how much of each pixel's error is passed on, 0-100 (per cent).
  std::int32_t diffusionStrength = DEFAULT_DIFFUSION_STRENGTH;
};

}  // namespace zavru
