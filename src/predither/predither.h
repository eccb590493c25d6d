#pragma once
// The canvas, the source grid and the four pre-dither modes that reduce the opened picture
// to the sixteen C64 colours.
#include <cstdint>
#include <string>

#include "app/converter_state.h"
#include "platform/decode.h"
#include "platform/picture.h"

namespace zavru::predither {

// The 8 x 8 Bayer index matrix, thresholds 0-63.
void fillBayerMatrix(ConverterState& state);

// Decodes the file (only its top-left 272 x 160 pixels are kept), then places it as
// placeSourcePicture does. When the file cannot be decoded nothing at all changes (canvas,
// pictureImage, sourcePixels, the working grids and the previews stay as they were) and the
// result says why.
platform::DecodeResult loadSourcePicture(ConverterState& state, const std::string& path);
// Makes picture the new pictureImage, draws it at (0, 0) onto the canvas unscaled (canvas
// pixels it does not cover keep their colours), shows the canvas and reads it into
// sourcePixels.
void placeSourcePicture(ConverterState& state, platform::Picture&& picture);
// canvas -> sourcePixels (entries 0-43 519).
void readCanvas(ConverterState& state);
// workPixels -> canvas, then shows the canvas.
void drawWorkingPreview(ConverterState& state);

// sourcePixels -> workPixels, workY, workU, workV by ditherMode, then the preview.
void preDither(ConverterState& state);
// Untouched and NoDither: the planes from the pixels, then the palette mapping.
void ditherPlain(ConverterState& state);
// Ordered: the whole Bayer threshold comes off all three components, then the mapping.
void ditherOrdered(ConverterState& state);
// CustomDispersion: error diffusion over rows 0-158 choosing by RGB, then the mapping.
void ditherDispersion(ConverterState& state);
// Sets pixel (x, y) of the three diffusion planes to chosen and spreads colour - chosen to
// its neighbours. x 0-271, y 0-158; other positions are ignored.
void diffuseError(ConverterState& state, std::int32_t colour, std::int32_t chosen, int x, int y);

}  // namespace zavru::predither
