// Real conversions of the two test photos, saved as .prg and run on the modelled C64: what
// the VIC-II shows must be the converter's own result picture, pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "c64/prg.h"
#include "convert/convert.h"
#include "core/palette.h"
#include "platform/decode.h"
#include "picture_layout.h"
#include "predither/predither.h"
#include "viewer_checks.h"
#include "viewer_run.h"

namespace zavru::c64model {
namespace {

struct PhotoCase {
  const char* name;
  const char* file;
};

void PrintTo(const PhotoCase& c, std::ostream* os) { *os << c.name; }

class ViewerShowsTheConversion : public testing::TestWithParam<PhotoCase> {};

TEST_P(ViewerShowsTheConversion, PixelForPixel) {
  // "Open Image" and "Process" at the default settings, through the stages.
  Picture photo;
  ASSERT_TRUE(platform::decodePictureFile(std::string(ZAVRU_TESTDATA_DIR) + "/" + GetParam().file,
                                          photo, GRID_WIDTH, GRID_HEIGHT));
  Picture canvas(GRID_WIDTH, GRID_HEIGHT);
  photo.drawOnto(canvas, 0, 0);
  auto source = std::make_unique<PackedGrid>();
  predither::readCanvas(canvas, *source);
  auto work = std::make_unique<WorkingPicture>();
  auto diffusion = std::make_unique<predither::DiffusionPlanes>();
  const Settings settings;
  predither::preDither(*source, settings, *work, *diffusion);
  auto result = std::make_unique<convert::ConversionResult>();
  convert::Converter converter;
  ASSERT_TRUE(converter.convert(*work, settings, result->grids, *result));
  c64::ViewerBuffer viewer{};
  const std::vector<std::uint8_t> prg = c64::buildPrgImage(result->memory, result->colours, viewer);
  ASSERT_EQ(prg.size(), 32322u);

  // The result as palette indices; light grey, the frame colour, is palette colour 15.
  ASSERT_EQ(PALETTE_RGB[LIGHT_GREY], 0x959595);
  std::vector<std::uint8_t> picture(PICTURE_WIDTH * PICTURE_HEIGHT);
  for (std::size_t i = 0; i < picture.size(); ++i) {
    const auto* found = std::find(PALETTE_RGB.begin(), PALETTE_RGB.end(), result->grids.result[i]);
    ASSERT_NE(found, PALETTE_RGB.end()) << "pixel " << i << " is no palette colour";
    picture[i] = static_cast<std::uint8_t>(found - PALETTE_RGB.begin());
  }

  MemoryImage memory;
  std::copy(result->memory.begin(), result->memory.end(), memory.begin());
  constexpr int frames = 3;
  const ViewerRun run = runViewer(prg, 150, 7, frames);
  checkTiming(run, memory, frames);
  for (int f = 1; f < frames; ++f) checkScreen(run.frames[f], picture, f + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Photos, ViewerShowsTheConversion,
    testing::Values(PhotoCase{"astronaut", "astronaut-272x160.png"},
                    PhotoCase{"chelsea", "chelsea-272x160.png"}),
    [](const testing::TestParamInfo<PhotoCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zavru::c64model
