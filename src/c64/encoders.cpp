#include "c64/encoders.h"

namespace zavru::c64 {

void writeBitmapPixel(ConverterState&, int, int, int, int, int, int, int) {}
void writeSpritePixel(ConverterState&, int, int, int, int, int, int) {}

}  // namespace zavru::c64
