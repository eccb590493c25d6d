// "Open Image" and the pre-dither over the reference state: the canvas, the source grid and
// the working picture.
#include <algorithm>
#include <memory>
#include <utility>

#include "oracle/on_state.h"
#include "predither/predither.h"

namespace zavru::onstate {

platform::DecodeResult loadSourcePicture(ConverterState& state, const std::string& path) {
  // Decode aside first: a file that cannot be read must not disturb the picture the user
  // already has.
  Picture decoded;
  platform::DecodeResult result =
      platform::decodePictureFile(path, decoded, GRID_WIDTH, GRID_HEIGHT);
  if (result) placeSourcePicture(state, std::move(decoded));
  return result;
}

void placeSourcePicture(ConverterState& state, Picture&& picture) {
  state.pictureImage = std::move(picture);
  // The canvas is never cleared: where the new picture is smaller, the previous working
  // preview stays and becomes part of the source.
  state.pictureImage.drawOnto(state.canvas, 0, 0);
  state.ui->refreshImage(reference::CANVAS_VIEW);
  readCanvas(state);
}

void readCanvas(ConverterState& state) { predither::readCanvas(state.canvas, state.sourcePixels); }

void drawWorkingPreview(ConverterState& state) {
  predither::drawWorkingPreview(state.workPixels, state.canvas);
  state.ui->refreshImage(reference::CANVAS_VIEW);
}

void preDither(ConverterState& state) {
  // The stage works on grids of its own; the state's are copied in and out, so that what the
  // stage leaves alone (the spare entries) stays as it was.
  auto work = std::make_unique<WorkingPicture>();
  auto diffusion = std::make_unique<predither::DiffusionPlanes>();
  work->pixels = state.workPixels;
  work->y = state.workY;
  work->u = state.workU;
  work->v = state.workV;
  diffusion->r = state.diffusionR;
  diffusion->g = state.diffusionG;
  diffusion->b = state.diffusionB;
  predither::preDither(state.sourcePixels, settingsOf(state), *work, *diffusion);
  state.workPixels = work->pixels;
  state.workY = work->y;
  state.workU = work->u;
  state.workV = work->v;
  state.diffusionR = diffusion->r;
  state.diffusionG = diffusion->g;
  state.diffusionB = diffusion->b;
  drawWorkingPreview(state);
}

}  // namespace zavru::onstate
