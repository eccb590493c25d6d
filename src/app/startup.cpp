#include <memory>

#include "app/converter_state.h"
#include "c64/memory_layout.h"
#include "colour/colour.h"
#include "predither/predither.h"

namespace zavru {

std::unique_ptr<ConverterState> createConverterState(ConverterUi& ui) {
  // Value-initialised: every grid, buffer and table starts at zero.
  auto state = std::make_unique<ConverterState>();
  state->ui = &ui;

  // The banner is decoded by the shell, which carries it.

  predither::fillBayerMatrix(*state);
  c64::fillSpriteAddressTables(*state);
  colour::fillPaletteTables(*state);

  state->imageLoaded = 0;
  state->conversionDone = 0;
  state->ditherMode = DitherMode::Ordered;
  state->perceptualPreDither = 1;
  state->perceptualConversion = 0;
  state->manualMode = 0;

  colour::buildPaletteYuv(*state);

  state->canvas = platform::Picture(GRID_WIDTH, GRID_HEIGHT);
  state->resultImage = platform::Picture(GRID_WIDTH, GRID_HEIGHT);
  state->spriteLayerImage = platform::Picture(GRID_WIDTH, GRID_HEIGHT);
  state->bitmapLayerImage = platform::Picture(GRID_WIDTH, GRID_HEIGHT);
  state->pictureImage = platform::Picture(GRID_WIDTH, GRID_HEIGHT);
  return state;
}

}  // namespace zavru
