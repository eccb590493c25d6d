#include "oracle/conversion_fixture.h"

#include <gtest/gtest.h>

#include <random>

#include "colour/colour.h"
#include "platform/decode.h"
#include "oracle/on_state.h"

namespace zavru::testing {

void RecordingUi::setProgress(int value) {
  HeadlessUi::setProgress(value);
  progressValues.push_back(value);
}

void RecordingUi::refreshImage(int viewControl) {
  HeadlessUi::refreshImage(viewControl);
  if (state == nullptr) return;
  const platform::Picture* shown = nullptr;
  if (viewControl == reference::RESULT_VIEW) shown = &state->resultImage;
  if (viewControl == reference::SPRITE_LAYER_VIEW) shown = &state->spriteLayerImage;
  if (viewControl == reference::BITMAP_LAYER_VIEW) shown = &state->bitmapLayerImage;
  if (shown != nullptr) shownPictures.push_back(digestOf(*shown) ^ std::uint64_t(viewControl));
}

std::uint64_t digestOf(const platform::Picture& picture) {
  std::uint64_t h = 1469598103934665603ULL;
  const std::uint8_t* data = picture.rgbData();
  for (std::size_t i = 0; i < picture.rgbSize(); ++i) {
    h = (h ^ data[i]) * 1099511628211ULL;
  }
  return h;
}

ConverterSession::ConverterSession() : state(createConverterState(ui)) { ui.state = state.get(); }

void fillRandomPicture(ConverterState& state, RandomPicture kind, std::uint32_t seed) {
  std::mt19937 random(seed);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<std::uint32_t>(n)); };
  auto setPalette = [&](int i, int c) {
    state.workPixels[i] = state.paletteRGB[c];
    state.workY[i] = state.paletteY[c];
    state.workU[i] = state.paletteU[c];
    state.workV[i] = state.paletteV[c];
  };
  switch (kind) {
    case RandomPicture::PaletteNoise:
      for (int i = 0; i < GRID_PIXELS; ++i) setPalette(i, below(16));
      break;
    case RandomPicture::FewColourBlocks:
      // Patches of 4 x 4 to 24 x 24 pixels, each of two or three colours.
      for (int i = 0; i < GRID_PIXELS; ++i) setPalette(i, 0);
      for (int n = 0; n < 400; ++n) {
        const int w = 4 + below(21);
        const int h = 4 + below(21);
        const int x0 = below(GRID_WIDTH);
        const int y0 = below(GRID_HEIGHT);
        const std::array<int, 3> colours = {below(16), below(16), below(16)};
        const int used = 2 + below(2);
        for (int y = y0; y < std::min(GRID_HEIGHT, y0 + h); ++y) {
          for (int x = x0; x < std::min(GRID_WIDTH, x0 + w); ++x) {
            setPalette(x + y * GRID_WIDTH, colours[below(used)]);
          }
        }
      }
      break;
    case RandomPicture::FreePlanes:
      for (int i = 0; i < GRID_PIXELS; ++i) {
        setPalette(i, below(16));
        state.workY[i] = static_cast<std::int16_t>(16 + below(220));
        state.workU[i] = static_cast<std::int16_t>(16 + below(225));
        state.workV[i] = static_cast<std::int16_t>(16 + below(225));
      }
      break;
    case RandomPicture::AnyColour:
      for (int i = 0; i < GRID_PIXELS; ++i) {
        state.workPixels[i] = static_cast<std::int32_t>(random() & 0xFFFFFF);
        state.workY[i] = static_cast<std::int16_t>(below(256));
        state.workU[i] = static_cast<std::int16_t>(below(256));
        state.workV[i] = static_cast<std::int16_t>(below(256));
      }
      break;
  }
  state.imageLoaded = 1;
}

void fillRandomMemory(ConverterState& state, std::uint32_t seed) {
  std::mt19937 random(seed);
  for (auto& byte : state.memoryImage) byte = static_cast<std::uint8_t>(random());
}

platform::Picture loadPhoto(const std::string& fileName) {
  platform::Picture photo;
  const std::string path = std::string(ZAVRU_TESTDATA_DIR) + "/" + fileName;
  const platform::DecodeResult result =
      platform::decodePictureFile(path, photo, GRID_WIDTH, GRID_HEIGHT);
  EXPECT_TRUE(result) << path << ": " << result.reason;
  return photo;
}

void openPhoto(ConverterState& state, const platform::Picture& photo) {
  platform::Picture copy = photo;
  onstate::placeSourcePicture(state, std::move(copy));
  state.imageLoaded = 1;
  onstate::preDither(state);
}

void copyConversionInputs(const ConverterSession& from, ConverterSession& to) {
  ConverterState& t = *to.state;
  const ConverterState& f = *from.state;
  t.imageLoaded = f.imageLoaded;
  t.conversionDone = f.conversionDone;
  t.ditherMode = f.ditherMode;
  t.manualMode = f.manualMode;
  t.perceptualPreDither = f.perceptualPreDither;
  t.perceptualConversion = f.perceptualConversion;
  t.spriteMulticolour0 = f.spriteMulticolour0;
  t.spriteMulticolour1 = f.spriteMulticolour1;
  t.currentSpriteColour = f.currentSpriteColour;
  t.spriteColours = f.spriteColours;
  t.sourcePixels = f.sourcePixels;
  t.workPixels = f.workPixels;
  t.workY = f.workY;
  t.workU = f.workU;
  t.workV = f.workV;
  t.resultPixels = f.resultPixels;
  t.spriteLayerPixels = f.spriteLayerPixels;
  t.bitmapLayerPixels = f.bitmapLayerPixels;
  t.memoryImage = f.memoryImage;
  t.resultImage = f.resultImage;
  t.spriteLayerImage = f.spriteLayerImage;
  t.bitmapLayerImage = f.bitmapLayerImage;
  to.ui.selections = from.ui.selections;
  to.ui.progress = from.ui.progress;
  to.ui.progressUpdates = from.ui.progressUpdates;
  to.ui.refreshes = from.ui.refreshes;
  to.ui.progressValues = from.ui.progressValues;
  to.ui.shownPictures = from.ui.shownPictures;
}

namespace {

// Index of the first difference of two equally sized ranges, or -1.
template <typename A>
long firstDifference(const A& a, const A& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return static_cast<long>(i);
  }
  return -1;
}

}  // namespace

void expectSameConversion(const ConverterSession& reference, const ConverterSession& engine) {
  const ConverterState& r = *reference.state;
  const ConverterState& e = *engine.state;
  const long memory = firstDifference(r.memoryImage, e.memoryImage);
  EXPECT_EQ(memory, -1) << "memory image differs first at $" << std::hex << memory
                        << ": reference " << int(memory < 0 ? 0 : r.memoryImage[memory])
                        << ", engine " << int(memory < 0 ? 0 : e.memoryImage[memory]);
  const long result = firstDifference(r.resultPixels, e.resultPixels);
  EXPECT_EQ(result, -1) << "resultPixels differ first at x " << result % GRID_WIDTH << " y "
                        << result / GRID_WIDTH;
  const long sprite = firstDifference(r.spriteLayerPixels, e.spriteLayerPixels);
  EXPECT_EQ(sprite, -1) << "spriteLayerPixels differ first at x " << sprite % GRID_WIDTH
                        << " y " << sprite / GRID_WIDTH;
  const long bitmap = firstDifference(r.bitmapLayerPixels, e.bitmapLayerPixels);
  EXPECT_EQ(bitmap, -1) << "bitmapLayerPixels differ first at x " << bitmap % GRID_WIDTH
                        << " y " << bitmap / GRID_WIDTH;
  EXPECT_EQ(r.spriteColours, e.spriteColours);
  EXPECT_EQ(r.spriteMulticolour0, e.spriteMulticolour0);
  EXPECT_EQ(r.spriteMulticolour1, e.spriteMulticolour1);
  EXPECT_EQ(r.currentSpriteColour, e.currentSpriteColour);
  EXPECT_EQ(r.conversionDone, e.conversionDone);
  EXPECT_TRUE(r.resultImage == e.resultImage);
  EXPECT_TRUE(r.spriteLayerImage == e.spriteLayerImage);
  EXPECT_TRUE(r.bitmapLayerImage == e.bitmapLayerImage);
  EXPECT_EQ(reference.ui.selections, engine.ui.selections);
  EXPECT_EQ(reference.ui.progressValues, engine.ui.progressValues);
  EXPECT_EQ(reference.ui.refreshes, engine.ui.refreshes);
  EXPECT_EQ(reference.ui.shownPictures, engine.ui.shownPictures);
}

}  // namespace zavru::testing
