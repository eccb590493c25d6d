// The viewer run on the modelled C64: start-up, the interrupt chain, the frame routine's
// timetable and the picture the VIC-II shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "picture_layout.h"
#include "viewer/viewer.h"
#include "viewer_checks.h"
#include "viewer_run.h"

namespace zavru::c64model {
namespace {

struct Start {
  int line;
  int cycle;
};

// SYS at a spread of raster positions: the main loop's JMP meets the first interrupt in each
// of its three cycles.
TEST(ViewerOnTheModel, EntersTheFrameOnTheSameCycleWhicheverCycleTheMainLoopWasIn) {
  MemoryImage memory;
  fillSyntheticPicture(memory, 1);
  const SpriteColours colours = {9, 10, 0, 0, 8, 7, 15};
  const std::vector<std::uint8_t> prg = programFile(memory, colours);
  constexpr int frames = 3;
  std::set<int> phases;
  for (int i = 0; i < 24; ++i) {
    const Start start = {20 + 37 * i % 280, 1 + 11 * i % 63};
    SCOPED_TRACE("SYS at " + where(start.line, start.cycle));
    const ViewerRun run = runViewer(prg, start.line, start.cycle, frames);
    checkTiming(run, memory, frames);
    for (const StepEvent& e : run.machine->events) {
      if (e.kind == StepEvent::Kind::Watched && e.regs.pc == viewer::RASTER_IRQ_FIRST) {
        phases.insert(e.cycle);
        break;
      }
    }
  }
  EXPECT_EQ(phases, (std::set<int>{10, 11, 12})) << "not every phase of the main loop was met";
}

struct PictureCase {
  const char* name;
  std::uint32_t seed;
  SpriteColours colours;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class ViewerPicture : public testing::TestWithParam<PictureCase> {};

TEST_P(ViewerPicture, ShowsTheMemoryImagePixelForPixel) {
  MemoryImage memory;
  fillSyntheticPicture(memory, GetParam().seed);
  const std::vector<std::uint8_t> prg = programFile(memory, GetParam().colours);
  const std::vector<std::uint8_t> picture = expectedPicture(memory, GetParam().colours);
  constexpr int frames = 3;
  const ViewerRun run = runViewer(prg, 200, 30, frames);
  checkTiming(run, memory, frames);
  for (int f = 1; f < frames; ++f) checkScreen(run.frames[f], picture, f + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Synthetic, ViewerPicture,
    testing::Values(PictureCase{"defaultColours", 7, {9, 10, 0, 0, 8, 7, 15}},
                    PictureCase{"distinctColours", 8, {2, 5, 6, 11, 12, 13, 14}},
                    // one colour everywhere: every non-zero bit pair shows it
                    PictureCase{"allPatchPointsOneColour", 9, {3, 3, 3, 3, 3, 3, 3}}),
    [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zavru::c64model
