#pragma once
// Checks of a viewer run on the modelled C64, shared by the synthetic and the photo tests.
#include <cstdint>
#include <string>
#include <vector>

#include "picture_layout.h"
#include "viewer_run.h"

namespace zavru::c64model {

std::string where(int line, int cycle);

// Start-up, the interrupt chain, the frame entry on every frame and the frame routine's
// register writes from the second frame on, and what the program touched.
void checkTiming(const ViewerRun& run, const MemoryImage& memory, int frames);

// The screen of a frame: the picture (palette indices, 272 x 160) with light grey frame
// columns on raster lines 69-228, the border light grey from cycle 12 of line 69 to cycle 10
// of line 229, black everywhere else.
void checkScreen(const FrameRun& frame, const std::vector<std::uint8_t>& picture, int frameNumber);

}  // namespace zavru::c64model
