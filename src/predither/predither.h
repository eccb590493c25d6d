#pragma once
// The canvas, the source grid and the four pre-dither modes that reduce the opened picture
// to the sixteen C64 colours.
#include <cstdint>
#include <string>

#include "app/converter_state.h"
#include "platform/decode.h"

namespace zavru::predither {

// The 8 x 8 Bayer index matrix, thresholds 0-63.
void fillBayerMatrix(ConverterState& state);

// Decodes the file, draws it at (0, 0) onto the canvas unscaled, shows the canvas and reads it
// into sourcePixels. When the file cannot be decoded nothing at all changes and the result
// says why.
platform::DecodeResult loadSourcePicture(ConverterState& state, const std::string& path);
void readCanvas(ConverterState& state);
void drawWorkingPreview(ConverterState& state);

// sourcePixels -> workPixels, workY, workU, workV by ditherMode, then the preview.
void preDither(ConverterState& state);
void ditherPlain(ConverterState& state);
void ditherOrdered(ConverterState& state);
void ditherDispersion(ConverterState& state);
void diffuseError(ConverterState& state, std::int32_t colour, std::int32_t chosen, int x, int y);

}  // namespace zavru::predither
