#include "colour/colour.h"

namespace zavru::colour {

void fillPaletteTables(ConverterState&) {}
void buildPaletteYuv(ConverterState&) {}
Yuv rgbToYuv(std::int32_t, std::int32_t, std::int32_t) { return {0, 0, 0}; }
std::int32_t rgbDistance(std::int32_t, std::int32_t) { return 0; }
std::int32_t yuvDistance(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t) {
  return 0;
}
std::int32_t nearestPaletteColour(const ConverterState&, std::int32_t) { return 0; }
std::int32_t nearestPaletteIndexYuv(const ConverterState&, std::int16_t, std::int16_t,
                                    std::int16_t) {
  return 0;
}
void mapToPalette(ConverterState&) {}

}  // namespace zavru::colour
