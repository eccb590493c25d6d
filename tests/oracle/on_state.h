#pragma once
// The stages and the engine run over the reference state (reference_state.h): each calls the
// stages with what the state holds and copies their results back into it, showing them through
// the state's window stand-in as a window shows a conversion on its own thread: the sprite
// colours in their lists as soon as they are chosen, every candidate of the search in the
// three result views, the bar a step per pair. Tests compare this with the step-by-step
// reference (oracle.h) on the same state.
#include <cstdint>
#include <string>
#include <vector>

#include "oracle/reference_state.h"
#include "c64/output.h"
#include "convert/convert.h"
#include "core/settings.h"
#include "platform/decode.h"

namespace zavru::onstate {

// The settings of the state; in manual mode the seven colours are those selected in lists
// 12-18.
Settings settingsOf(const ConverterState& state);

// Decodes the file (only its top-left 272 x 160 pixels are kept), then places it as
// placeSourcePicture does. When the file cannot be decoded nothing at all changes (canvas,
// pictureImage, sourcePixels, the working grids and the previews stay as they were) and the
// result says why.
platform::DecodeResult loadSourcePicture(ConverterState& state, const std::string& path);
// Makes picture the new pictureImage, draws it at (0, 0) onto the canvas unscaled (canvas
// pixels it does not cover keep their colours), shows the canvas and reads it into
// sourcePixels.
void placeSourcePicture(ConverterState& state, Picture&& picture);
// canvas -> sourcePixels (entries 0-43 519).
void readCanvas(ConverterState& state);
// workPixels -> canvas, then shows the canvas.
void drawWorkingPreview(ConverterState& state);

// sourcePixels -> workPixels, workY, workU, workV by ditherMode, then the preview.
void preDither(ConverterState& state);

// "Process": converts the working picture with converter, when a picture is loaded. The
// search shows every candidate in the three result views and steps the progress bar; the
// lists show the chosen colours. pairResults (when given) receives the pairs tried.
void convertPicture(ConverterState& state, convert::Converter& converter,
                    std::vector<convert::PairResult>* pairResults = nullptr);
// The same with a converter of its own on one thread.
void convertPicture(ConverterState& state,
                    std::vector<convert::PairResult>* pairResults = nullptr);
// The working picture of the state, as a conversion takes it.
WorkingPicture workingPictureOf(const ConverterState& state);
// The end of "Process" with a finished conversion of the state's working picture: the bar
// back to 0 and the two shared colours in their lists (automatic mode), then the result
// becomes the state's and shows in the three views.
void takeConversion(ConverterState& state, const Settings& settings,
                    const convert::ConversionResult& result);
// The five sprites' own colours: read from lists 14-18 in manual mode, otherwise voted for by
// the pixels in front of each sprite and shown in those lists.
void chooseSpriteColours(ConverterState& state);
// Sum of rgbDistance(workPixels, resultPixels) over the picture.
std::int32_t resultError(const ConverterState& state);
// Draws resultPixels, spriteLayerPixels and bitmapLayerPixels into their pictures and shows
// them again.
void drawResultPreviews(ConverterState& state);

// Copies the viewer into viewerBuffer with the state's seven colours and returns the .prg.
std::vector<std::uint8_t> buildPrgImage(ConverterState& state);
// "Save Data" and "Save Bitmap" to fileName (see c64::saveData and c64::saveBitmap).
std::vector<c64::SaveFailure> saveData(ConverterState& state,
                                       const c64::FileWriter& write = platform::writeFileSafely);
std::vector<c64::SaveFailure> saveBitmap(ConverterState& state,
                                         const c64::FileWriter& write = platform::writeFileSafely);

}  // namespace zavru::onstate
