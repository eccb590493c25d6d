#pragma once
// The two writers of picture data into the memory image: one hires bitmap bit with its line's
// screen byte, and one multicolour sprite bit pair.
#include <cstdint>

#include "app/converter_state.h"

namespace zavru::c64 {

void writeBitmapPixel(ConverterState& state, int column, int row, int screenByte, int pixel,
                      int line, int bit, int halfStart);
void writeSpritePixel(ConverterState& state, int column, int row, int halfStart, int line,
                      int enable, int choice);

}  // namespace zavru::c64
