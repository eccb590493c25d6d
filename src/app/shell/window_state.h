#pragma once
// What the window holds between commands: the two flags that gate the commands, the name the
// last file dialog returned, the settings of every control and menu (one value, which every
// request to the conversion worker carries), and what the five views show.
//
// The pictures are the worker's: the canvas as it drew it last and the finished result, each
// swapped in whole when it arrives.
#include <cstdint>
#include <memory>
#include <string>

#include "app/live/finished_result.h"
#include "app/live/window_settings.h"
#include "core/grid.h"
#include "core/picture.h"

namespace zavru {

struct WindowState {
  // A picture has been opened; only ever goes 0 -> 1 (as the worker reports it).
  std::int32_t imageLoaded = 0;
  // "Process" has completed once; only ever goes 0 -> 1.
  std::int32_t conversionDone = 0;
  // The path the latest file dialog returned; empty when it was cancelled.
  std::string fileName;
  // The controls' and menus' settings; WindowSettings says who writes which field.
  live::WindowSettings settings;

  Picture bannerImage;
  std::shared_ptr<const Picture> canvas;  // the working preview; black before a picture
  live::Result result;                    // the result shown; null before the first

  // What the views show: the result's pictures, or black before the first conversion.
  const Picture& canvasImage() const;
  const Picture& resultImage() const;
  const Picture& spriteLayerImage() const;
  const Picture& bitmapLayerImage() const;
};

}  // namespace zavru
