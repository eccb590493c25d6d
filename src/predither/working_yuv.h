#pragma once
// Shared by the pre-dither passes: a working pixel's Y, U, V planes from its components.
#include <cstdint>

#include "app/converter_state.h"
#include "colour/colour.h"

namespace zavru::predither {

inline void setWorkingYuv(ConverterState& state, int i, std::int32_t r, std::int32_t g,
                          std::int32_t b) {
  const colour::Yuv yuv = colour::rgbToYuv(r, g, b);
  state.workY[i] = yuv.y;
  state.workU[i] = yuv.u;
  state.workV[i] = yuv.v;
}

}  // namespace zavru::predither
