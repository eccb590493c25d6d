// Moving pixels between a picture file, the canvas and the grids.
#include <utility>

#include "colour/colour.h"
#include "predither/predither.h"

namespace zavru::predither {

platform::DecodeResult loadSourcePicture(ConverterState& state, const std::string& path) {
  // Decode aside first: a file that cannot be read must not disturb the picture the user
  // already has.
  platform::Picture decoded;
  platform::DecodeResult result =
      platform::decodePictureFile(path, decoded, GRID_WIDTH, GRID_HEIGHT);
  if (result) placeSourcePicture(state, std::move(decoded));
  return result;
}

void placeSourcePicture(ConverterState& state, platform::Picture&& picture) {
  state.pictureImage = std::move(picture);
  // The canvas is never cleared: where the new picture is smaller, the previous working
  // preview stays and becomes part of the source.
  state.pictureImage.drawOnto(state.canvas, 0, 0);
  state.ui->refreshImage(control::CANVAS_VIEW);
  readCanvas(state);
}

void readCanvas(ConverterState& state) {
  for (int y = 0; y < GRID_HEIGHT; ++y) {
    for (int x = 0; x < GRID_WIDTH; ++x) {
      state.sourcePixels[x + y * GRID_WIDTH] =
          colour::fromDrawingColour(state.canvas.readPixel(x, y));
    }
  }
}

void drawWorkingPreview(ConverterState& state) {
  for (int y = 0; y < GRID_HEIGHT; ++y) {
    for (int x = 0; x < GRID_WIDTH; ++x) {
      state.canvas.plotPixel(x, y, colour::toDrawingColour(state.workPixels[x + y * GRID_WIDTH]));
    }
  }
  state.ui->refreshImage(control::CANVAS_VIEW);
}

}  // namespace zavru::predither
