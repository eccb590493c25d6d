#pragma once
// One finished conversion as the window shows and saves it: what it was made from and what it
// made. It is made whole on the worker's thread and never changes afterwards; the window swaps
// it in as one value, and its views, colour lists, saves and exports all read that one value.
#include <cstdint>
#include <memory>
#include <string>

#include "convert/convert.h"
#include "core/settings.h"
#include "platform/placed_picture.h"

namespace zavru::live {

// What a result was converted from: enough to convert the same picture again elsewhere (the
// command line takes these settings as options).
struct ResultSource {
  std::string picture;     // the file, as it was opened
  std::uint64_t opening = 0;  // which opening of a picture in this window (1, 2, ...)
  // The placement as the picture was laid (the offsets where the picture let them go) and the
  // adjustments.
  platform::PictureSettings placed;
  // The settings the engine was given: in manual mode with the seven colours it used.
  Settings settings;
  // The picture covered the whole canvas (Fit and Fill always do, Top-left when the picture
  // is at least as large as the canvas from its offset). Otherwise the rest of the canvas is
  // what earlier pictures left there.
  bool coversCanvas = true;
};

struct FinishedResult {
  ResultSource source;
  std::uint64_t request = 0;  // the worker request it answers
  // The memory image, the seven colours, the three grids and their pictures, the error.
  convert::ConversionResult conversion;
};

using Result = std::shared_ptr<const FinishedResult>;

// Whether converting the picture of `opening` (ResultSource::opening), laid as `placed`, with
// `settings` gives the result of `source` again: the engine is deterministic, and automatic
// mode ignores the colours in the settings.
bool sameSource(const ResultSource& source, std::uint64_t opening,
                const platform::PictureSettings& placed, const Settings& settings);

// The seven colours the lists 12-18 show once `result` has been shown over `picked` (the
// user's selections, picked when settings.colourPicked says): an automatic conversion writes
// its colours into the lists that were last picked before it was asked for.
struct WindowSettings;
SpriteColours resolveColours(const WindowSettings& picked, const FinishedResult* result);

}  // namespace zavru::live
