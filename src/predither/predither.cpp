#include "predither/predither.h"

namespace zavru::predither {

void fillBayerMatrix(ConverterState&) {}
platform::DecodeResult loadSourcePicture(ConverterState& state, const std::string& path) {
  return platform::decodePictureFile(path, state.pictureImage, GRID_WIDTH, GRID_HEIGHT);
}
void readCanvas(ConverterState&) {}
void drawWorkingPreview(ConverterState&) {}
void preDither(ConverterState&) {}
void ditherPlain(ConverterState&) {}
void ditherOrdered(ConverterState&) {}
void ditherDispersion(ConverterState&) {}
void diffuseError(ConverterState&, std::int32_t, std::int32_t, int, int) {}

}  // namespace zavru::predither
