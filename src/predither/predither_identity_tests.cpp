// The pre-dither gives exactly the grids of the plain transcription (tests/predither_reference)
// in every mode, setting and palette, on photos and on pictures made to hit every corner of the
// colour cube; on one thread and with its rows shared among a converter's threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "colour/colour.h"
#include "convert/convert.h"
#include "platform/decode.h"
#include "predither/predither.h"
#include "predither_reference/predither_reference.h"

namespace zavru::predither {
namespace {

std::uint32_t mixed(std::uint32_t h) {
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  return h ^ (h >> 16);
}

struct Source {
  std::string name;
  std::shared_ptr<PackedGrid> grid;
};

std::shared_ptr<PackedGrid> photo(const std::string& file) {
  Picture picture;
  const std::string path = std::string(ZAVRU_TESTDATA_DIR) + "/" + file;
  if (!platform::decodePictureFile(path, picture, GRID_WIDTH, GRID_HEIGHT)) return nullptr;
  Picture canvas(GRID_WIDTH, GRID_HEIGHT);
  picture.drawOnto(canvas, 0, 0);
  auto grid = std::make_shared<PackedGrid>();
  readCanvas(canvas, *grid);
  return grid;
}

std::shared_ptr<PackedGrid> made(std::int32_t (*pixel)(int x, int y)) {
  auto grid = std::make_shared<PackedGrid>();
  for (int y = 0; y < GRID_HEIGHT; ++y) {
    for (int x = 0; x < GRID_WIDTH; ++x) (*grid)[x + y * GRID_WIDTH] = pixel(x, y);
  }
  return grid;
}

std::vector<Source> sources() {
  std::vector<Source> out = {
      {"astronaut", photo("astronaut-272x160.png")},
      {"chelsea", photo("chelsea-272x160.png")},
      // Any colour: errors of every size, and the extremes that clamping and rounding meet.
      {"noise", made([](int x, int y) {
         return static_cast<std::int32_t>(mixed(static_cast<std::uint32_t>(x + y * 272)) &
                                          0xFFFFFF);
       })},
      // Colours few components apart, so that many pixels lie at equal distances from two
      // palette entries (the ties) or just beside them.
      {"steps", made([](int x, int y) {
         const int r = (x * 3) & 0xFF;
         const int g = (y * 5 + x / 16) & 0xFF;
         return colour::pack(r, g, (r + g * 3 + (x ^ y)) & 0xFF);
       })},
      {"greys", made([](int x, int y) {
         const int v = (x + y * 272) % 256;
         return colour::pack(v, v, v);
       })},
      {"white", made([](int, int) { return 0xFFFFFF; })},
  };
  for (const Source& s : out) EXPECT_NE(s.grid, nullptr) << s.name;
  return out;
}

void expectSameGrids(const WorkingPicture& got, const WorkingPicture& want) {
  int wrong = 0;
  for (int i = 0; i < GRID_PIXELS && wrong < 5; ++i) {
    if (got.pixels[i] != want.pixels[i] || got.y[i] != want.y[i] || got.u[i] != want.u[i] ||
        got.v[i] != want.v[i]) {
      ADD_FAILURE() << "pixel " << i % GRID_WIDTH << "," << i / GRID_WIDTH << ": " << std::hex
                    << got.pixels[i] << " against " << want.pixels[i] << std::dec << ", YUV "
                    << got.y[i] << " " << got.u[i] << " " << got.v[i] << " against " << want.y[i]
                    << " " << want.u[i] << " " << want.v[i];
      ++wrong;
    }
  }
  EXPECT_EQ(got.palette, want.palette);
}

TEST(PreDitherIdentity, EveryModeGivesThePlainTranscriptionsGrids) {
  const std::vector<Source> pictures = sources();
  auto got = std::make_unique<WorkingPicture>();
  auto want = std::make_unique<WorkingPicture>();
  auto scratch = std::make_unique<DiffusionPlanes>();
  convert::Converter threads(4);
  for (const Source& source : pictures) {
    if (source.grid == nullptr) continue;
    for (int mode = 0; mode <= 5; ++mode) {
      // Error Diffusion and Balanced Ordered have no setting but their strength.
      for (const bool perceptual : mode >= 4 ? std::vector<bool>{true} : std::vector<bool>{false, true}) {
        for (const PaletteChoice palette : {PaletteChoice::Pepto, PaletteChoice::Colodore}) {
          const bool diffusion = mode == static_cast<int>(DitherMode::ErrorDiffusion);
          for (const std::int32_t strength : diffusion ? std::vector<std::int32_t>{0, 37, 100}
                                                       : std::vector<std::int32_t>{75}) {
            SCOPED_TRACE(::testing::Message() << source.name << " mode " << mode << " perceptual "
                                              << perceptual << " palette "
                                              << static_cast<int>(palette) << " strength "
                                              << strength);
            Settings settings;
            settings.ditherMode = static_cast<DitherMode>(mode);
            settings.perceptualPreDither = perceptual;
            settings.palette = palette;
            settings.diffusionStrength = strength;
            reference::preDither(*source.grid, settings, *want);
            preDither(*source.grid, settings, *got, *scratch);
            expectSameGrids(*got, *want);
            got->pixels.fill(0);
            preDither(*source.grid, settings, *got, *scratch, threads.executor());
            expectSameGrids(*got, *want);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace zavru::predither
