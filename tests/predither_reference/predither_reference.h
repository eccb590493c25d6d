#pragma once
// The six pre-dither modes written down plainly, pixel by pixel in the order the algorithm
// describes them, with their own rgbToYuv, CIELAB and nearest-colour searches (scalar, one
// palette entry after another); only the tables (the palettes, linear light, the lightness
// function, the palettes in CIELAB) are the engine's. Slow on purpose: the fast pre-dither
// (src/predither), which splits rows over threads and searches many palette entries at once,
// must give exactly these grids.
#include "core/grid.h"
#include "core/settings.h"

namespace zavru::reference {

// source (entries 0-43 519) -> work, as predither::preDither promises.
void preDither(const PackedGrid& source, const Settings& settings, WorkingPicture& work);

}  // namespace zavru::reference
