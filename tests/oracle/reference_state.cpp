#include <memory>

#include "oracle/reference_state.h"
#include "c64/memory_layout.h"
#include "colour/colour.h"
#include "core/palette.h"
#include "predither/predither.h"

namespace zavru {

std::unique_ptr<ConverterState> createConverterState(ConverterUi& ui) {
  // Value-initialised: every grid, buffer and table starts at zero.
  auto state = std::make_unique<ConverterState>();
  state->ui = &ui;

  // The banner is decoded by the shell, which carries it.

  state->bayerMatrix = predither::BAYER_MATRIX;
  c64::fillSpriteAddressTables(state->spriteAddressTables);
  for (int k = 0; k < 16; ++k) {
    state->paletteRGB[k] = PALETTE_RGB[k];
    state->paletteR[k] = PALETTE_R[k];
    state->paletteG[k] = PALETTE_G[k];
    state->paletteB[k] = PALETTE_B[k];
  }

  state->imageLoaded = 0;
  state->conversionDone = 0;
  state->ditherMode = DitherMode::Ordered;
  state->perceptualPreDither = 1;
  state->perceptualConversion = 0;
  state->manualMode = 0;

  // The palette's YUV, derived from its components.
  for (int k = 0; k < 16; ++k) {
    const colour::Yuv yuv =
        colour::rgbToYuv(state->paletteR[k], state->paletteG[k], state->paletteB[k]);
    state->paletteY[k] = yuv.y;
    state->paletteU[k] = yuv.u;
    state->paletteV[k] = yuv.v;
  }

  state->canvas = Picture(GRID_WIDTH, GRID_HEIGHT);
  state->resultImage = Picture(GRID_WIDTH, GRID_HEIGHT);
  state->spriteLayerImage = Picture(GRID_WIDTH, GRID_HEIGHT);
  state->bitmapLayerImage = Picture(GRID_WIDTH, GRID_HEIGHT);
  state->pictureImage = Picture(GRID_WIDTH, GRID_HEIGHT);
  return state;
}

}  // namespace zavru
