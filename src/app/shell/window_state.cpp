#include "app/shell/window_state.h"

namespace zavru {
namespace {

const Picture& black() {
  static const Picture picture(GRID_WIDTH, GRID_HEIGHT);
  return picture;
}

}  // namespace

const Picture& WindowState::canvasImage() const { return canvas ? *canvas : black(); }

const Picture& WindowState::resultImage() const {
  return result ? result->conversion.previews.result : black();
}

const Picture& WindowState::spriteLayerImage() const {
  return result ? result->conversion.previews.spriteLayer : black();
}

const Picture& WindowState::bitmapLayerImage() const {
  return result ? result->conversion.previews.bitmapLayer : black();
}

}  // namespace zavru
