#pragma once
// Runs a .prg on the modelled C64 from SYS 2062 for a number of frames and keeps what the
// viewer tests look at.
#include <cstdint>
#include <memory>
#include <vector>

#include "c64.h"

namespace zavru::c64model {

struct FrameRun {
  int entryLine = 0, entryCycle = 0;  // displayFrame's first instruction
  int callLine = 0, callCycle = 0;    // the JSR that calls it
  std::vector<IoWrite> writes;        // the I/O writes between call and return
  std::vector<VicII::LineOutput> screen;  // all 312 lines, taken at the next frame's start
};

struct ViewerRun {
  std::unique_ptr<C64> machine = std::make_unique<C64>();
  std::vector<FrameRun> frames;
  std::vector<std::uint8_t> topBitmapAtFirstFrame;  // $0280-$08BF when the first frame began
  bool finished = false;  // all frames ran within the cycle budget
};

// Runs until displayFrame has begun frames + 1 times, so that every one of the frames has
// its screen. Counters of the machine are cleared when the top bitmap move begins.
ViewerRun runViewer(const std::vector<std::uint8_t>& programFile, int startLine,
                    int startCycle, int frames);

}  // namespace zavru::c64model
