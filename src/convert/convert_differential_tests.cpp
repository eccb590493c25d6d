// The engine against the step-by-step reference conversion: the same memory image, grids,
// previews, pair errors, colours and window updates, byte for byte, over photos through the
// real pre-dither in every mode and random working pictures, in both metrics, automatic and
// manual, from clean and from dirty states.
#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "oracle/on_state.h"
#include "convert/convert.h"
#include "oracle/conversion_fixture.h"
#include "oracle/oracle.h"
#include "predither/predither.h"

namespace zavru {
namespace {

using testing::ConverterSession;

struct Setting {
  DitherMode mode;
  int perceptualPreDither;
};

constexpr std::array<Setting, 8> ALL_PRE_DITHERS = {{
    {DitherMode::Untouched, 0},
    {DitherMode::Untouched, 1},
    {DitherMode::NoDither, 0},
    {DitherMode::NoDither, 1},
    {DitherMode::Ordered, 0},
    {DitherMode::Ordered, 1},
    {DitherMode::CustomDispersion, 0},
    {DitherMode::CustomDispersion, 1},
}};

const char* modeName(DitherMode mode) {
  switch (mode) {
    case DitherMode::Untouched: return "Untouched";
    case DitherMode::NoDither: return "NoDither";
    case DitherMode::Ordered: return "Ordered";
    case DitherMode::CustomDispersion: return "Dispersion";
    case DitherMode::ErrorDiffusion: return "Diffusion";
    case DitherMode::BalancedOrdered: return "BalancedOrdered";
  }
  return "?";
}

void preDitherPhoto(ConverterState& state, const platform::Picture& photo, Setting setting) {
  state.ditherMode = setting.mode;
  state.perceptualPreDither = setting.perceptualPreDither;
  testing::openPhoto(state, photo);
}

// Runs the same conversion on both sessions and compares everything it produces.
void convertBothAndCompare(ConverterSession& reference, ConverterSession& engine) {
  const auto upperHalf = std::vector<std::uint8_t>(reference.state->memoryImage.begin() + 0x8000,
                                                   reference.state->memoryImage.end());
  std::vector<convert::PairResult> referencePairs = {{-1, -1, -1}};
  std::vector<convert::PairResult> enginePairs;
  oracle::convertPicture(*reference.state, &referencePairs);
  onstate::convertPicture(*engine.state, &enginePairs);
  testing::expectSameConversion(reference, engine);
  EXPECT_EQ(referencePairs, enginePairs);
  EXPECT_EQ(enginePairs.size(), engine.state->manualMode != 0 ? 0u : 120u);
  // Nothing above $7FFF is touched.
  EXPECT_TRUE(std::equal(upperHalf.begin(), upperHalf.end(),
                         engine.state->memoryImage.begin() + 0x8000));
}

// Leaves the engine session as a previous manual conversion of another picture left it, with
// random bytes all over the memory image, and copies that state to the reference session.
void dirtyBoth(ConverterSession& reference, ConverterSession& engine, std::uint32_t seed) {
  ConverterSession previous;
  testing::fillRandomPicture(*previous.state, testing::RandomPicture::PaletteNoise, seed);
  previous.state->manualMode = 1;
  previous.ui.selections = {static_cast<int>(seed % 16), 9, 1, 4, 7, 10, 13};
  onstate::convertPicture(*previous.state);
  // Keep the new picture, settings and lists; take over the grids, images and memory.
  ConverterState& e = *engine.state;
  const ConverterState& p = *previous.state;
  e.resultPixels = p.resultPixels;
  e.spriteLayerPixels = p.spriteLayerPixels;
  e.bitmapLayerPixels = p.bitmapLayerPixels;
  e.resultImage = p.resultImage;
  e.spriteLayerImage = p.spriteLayerImage;
  e.bitmapLayerImage = p.bitmapLayerImage;
  e.conversionDone = 1;
  testing::fillRandomMemory(e, seed * 7 + 1);
  testing::copyConversionInputs(engine, reference);
}

// --- Whole photos, automatic search ---------------------------------------------------------

struct PhotoCase {
  const char* name;
  const char* photo;
  Setting setting;
  int perceptualConversion;
  int manualMode;
  std::array<int, 7> selections;  // lists 12-18, read in manual mode
  bool dirty;
};

void PrintTo(const PhotoCase& c, std::ostream* os) { *os << c.name; }

class PhotoDifferentialTest : public ::testing::TestWithParam<PhotoCase> {};

TEST_P(PhotoDifferentialTest, EngineMatchesReference) {
  const PhotoCase& c = GetParam();
  const platform::Picture photo = testing::loadPhoto(c.photo);
  ConverterSession reference;
  ConverterSession engine;
  preDitherPhoto(*engine.state, photo, c.setting);
  engine.state->perceptualConversion = c.perceptualConversion;
  engine.state->manualMode = c.manualMode;
  engine.ui.selections = c.selections;
  if (c.dirty) {
    dirtyBoth(reference, engine, 11);
  } else {
    testing::copyConversionInputs(engine, reference);
  }
  convertBothAndCompare(reference, engine);
}

std::vector<PhotoCase> automaticPhotoCases() {
  return {
      {"AstronautOrderedRgb", "astronaut-272x160.png", {DitherMode::Ordered, 1}, 0, 0, {}, false},
      {"ChelseaDispersionYuvFromDirtyState", "chelsea-272x160.png",
       {DitherMode::CustomDispersion, 0}, 1, 0, {}, true},
  };
}

// Every pre-dither setting in both metrics, manual mode: twice each, with distinct and with
// equal shared colours.
std::vector<PhotoCase> manualPhotoCases() {
  std::vector<PhotoCase> cases;
  static std::deque<std::string> names;  // grows without moving the names cases point at
  const std::array<const char*, 4> photos = {"astronaut-272x160.png", "chelsea-272x160.png",
                                             "astronaut.png", "chelsea.png"};
  int n = 0;
  for (const Setting& setting : ALL_PRE_DITHERS) {
    for (int perceptual = 0; perceptual <= 1; ++perceptual) {
      for (int equalShared = 0; equalShared <= 1; ++equalShared, ++n) {
        names.push_back(std::string(modeName(setting.mode)) + "PreDither" +
                        std::to_string(setting.perceptualPreDither) + (perceptual ? "Yuv" : "Rgb") +
                        (equalShared ? "EqualSharedColours" : "DistinctColours"));
        const int m0 = (3 * n + 1) % 16;
        const int m1 = equalShared ? m0 : (5 * n + 6) % 16;
        cases.push_back({names.back().c_str(), photos[n % 4], setting, perceptual, 1,
                         {m0, m1, (n + 2) % 16, 11, 12, (7 * n) % 16, m0}, n % 3 == 0});
      }
    }
  }
  return cases;
}

std::string photoCaseName(const ::testing::TestParamInfo<PhotoCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Automatic, PhotoDifferentialTest,
                         ::testing::ValuesIn(automaticPhotoCases()), photoCaseName);
INSTANTIATE_TEST_SUITE_P(Manual, PhotoDifferentialTest, ::testing::ValuesIn(manualPhotoCases()),
                         photoCaseName);

// --- Every pre-dither setting in one automatic search ---------------------------------------

// A working picture made of eight bands of 20 lines, each pre-dithered from a photo with
// another of the eight settings; the bands cut through cell rows, so cells mix them.
class MosaicDifferentialTest : public ::testing::TestWithParam<int> {};

TEST_P(MosaicDifferentialTest, EngineMatchesReference) {
  const std::array<platform::Picture, 2> photos = {testing::loadPhoto("astronaut-272x160.png"),
                                                   testing::loadPhoto("chelsea-272x160.png")};
  ConverterSession reference;
  ConverterSession engine;
  for (int band = 0; band < 8; ++band) {
    ConverterSession source;
    preDitherPhoto(*source.state, photos[band % 2], ALL_PRE_DITHERS[band]);
    const int first = band * 20 * GRID_WIDTH;
    const int end = first + 20 * GRID_WIDTH;
    ConverterState& e = *engine.state;
    const ConverterState& s = *source.state;
    std::copy(s.workPixels.begin() + first, s.workPixels.begin() + end, e.workPixels.begin() + first);
    std::copy(s.workY.begin() + first, s.workY.begin() + end, e.workY.begin() + first);
    std::copy(s.workU.begin() + first, s.workU.begin() + end, e.workU.begin() + first);
    std::copy(s.workV.begin() + first, s.workV.begin() + end, e.workV.begin() + first);
  }
  engine.state->imageLoaded = 1;
  engine.state->perceptualConversion = GetParam();
  testing::copyConversionInputs(engine, reference);
  convertBothAndCompare(reference, engine);
}

INSTANTIATE_TEST_SUITE_P(AllPreDithers, MosaicDifferentialTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param ? "Yuv" : "Rgb");
                         });

// --- Random working pictures ----------------------------------------------------------------

struct RandomCase {
  const char* name;
  testing::RandomPicture kind;
  int perceptualConversion;
  int manualMode;
  bool equalShared;
  bool dirty;
  std::uint32_t seed;
};

void PrintTo(const RandomCase& c, std::ostream* os) { *os << c.name; }

class RandomDifferentialTest : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomDifferentialTest, EngineMatchesReference) {
  const RandomCase& c = GetParam();
  ConverterSession reference;
  ConverterSession engine;
  testing::fillRandomPicture(*engine.state, c.kind, c.seed);
  engine.state->perceptualConversion = c.perceptualConversion;
  engine.state->manualMode = c.manualMode;
  // Shared colours equal to each other or to a sprite colour now and then.
  const int m0 = static_cast<int>(c.seed % 16);
  const int m1 = c.equalShared ? m0 : static_cast<int>((c.seed / 16 + 1 + m0) % 16);
  engine.ui.selections = {m0, m1, m1, static_cast<int>(c.seed / 7 % 16), m0, 3, 15};
  if (c.dirty) {
    dirtyBoth(reference, engine, c.seed);
  } else {
    testing::copyConversionInputs(engine, reference);
  }
  convertBothAndCompare(reference, engine);
}

std::vector<RandomCase> randomCases() {
  using testing::RandomPicture;
  return {
      {"AnyColourYuvAutomatic", RandomPicture::AnyColour, 1, 0, false, true, 2},
      {"PaletteNoiseRgb", RandomPicture::PaletteNoise, 0, 1, false, false, 3},
      {"PaletteNoiseYuv", RandomPicture::PaletteNoise, 1, 1, false, true, 48},
      {"FewColourBlocksRgb", RandomPicture::FewColourBlocks, 0, 1, false, true, 5},
      {"FewColourBlocksYuv", RandomPicture::FewColourBlocks, 1, 1, false, false, 66},
      {"FreePlanesRgb", RandomPicture::FreePlanes, 0, 1, false, false, 7},
      {"FreePlanesYuv", RandomPicture::FreePlanes, 1, 1, false, true, 90},
      {"AnyColourRgb", RandomPicture::AnyColour, 0, 1, false, true, 9},
      {"AnyColourYuv", RandomPicture::AnyColour, 1, 1, false, false, 111},
      {"FewColourBlocksEqualColoursRgb", RandomPicture::FewColourBlocks, 0, 1, true, false, 12},
      {"FewColourBlocksEqualColoursYuv", RandomPicture::FewColourBlocks, 1, 1, true, true, 13},
      {"FreePlanesEqualColoursYuv", RandomPicture::FreePlanes, 1, 1, true, false, 15},
      {"AnyColourEqualColoursRgb", RandomPicture::AnyColour, 0, 1, true, true, 17},
  };
}

INSTANTIATE_TEST_SUITE_P(Pictures, RandomDifferentialTest, ::testing::ValuesIn(randomCases()),
                         [](const ::testing::TestParamInfo<RandomCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace zavru
