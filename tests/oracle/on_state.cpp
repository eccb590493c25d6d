// The engine and the output writers over the reference state.
#include <algorithm>
#include <memory>

#include "oracle/on_state.h"
#include "c64/prg.h"

namespace zavru::onstate {
namespace {

// The conversion as the window shows it: the sprite colours in their lists as soon as they
// are chosen, every candidate in the three result views, the bar a step per pair.
class WindowObserver : public convert::ConversionObserver {
 public:
  explicit WindowObserver(ConverterState& state) : state_(state) {}

  void spriteColoursChosen(const std::array<std::int32_t, 5>& colours) override {
    state_.spriteColours = colours;
    for (int i = 0; i < 5; ++i) {
      state_.ui->selectColour(reference::SPRITE_COLOUR_LIST0 + i, state_.spriteColours[i]);
    }
  }
  bool watchesCandidates() const override { return true; }
  void showCandidate(int pair, const convert::Previews& previews) override {
    (void)pair;
    show(previews.result, state_.resultImage, reference::RESULT_VIEW);
    show(previews.spriteLayer, state_.spriteLayerImage, reference::SPRITE_LAYER_VIEW);
    show(previews.bitmapLayer, state_.bitmapLayerImage, reference::BITMAP_LAYER_VIEW);
  }
  bool pairsDone(int done) override {
    state_.ui->setProgress(done);
    return true;
  }

 private:
  void show(const Picture& preview, Picture& view, int control) {
    // The views are the window's pictures; only ones of the preview's size take it.
    if (view.width() == preview.width() && view.height() == preview.height()) {
      std::copy_n(preview.rgbData(), preview.rgbSize(), view.rgbData());
    }
    state_.ui->refreshImage(control);
  }

  ConverterState& state_;
};

constexpr int UNDERLAY_FIRST_PIXEL = 16;  // columns 2-31 lie over the sprites
constexpr int UNDERLAY_END_PIXEL = 256;

// Copies a result into the state: only what a conversion writes. The memory image's upper
// half and the sprite layer's edge columns are not the conversion's.
void takeResult(ConverterState& state, const convert::ConversionResult& result) {
  state.spriteMulticolour0 = result.colours.multicolour0;
  state.spriteMulticolour1 = result.colours.multicolour1;
  state.spriteColours = result.colours.sprite;
  // The final pass ends with column 31, the last sprite's.
  state.currentSpriteColour = result.colours.sprite[4];
  std::copy_n(result.memory.begin(), 0x8000, state.memoryImage.begin());
  std::copy_n(result.grids.result.begin(), GRID_PIXELS, state.resultPixels.begin());
  std::copy_n(result.grids.bitmapLayer.begin(), GRID_PIXELS, state.bitmapLayerPixels.begin());
  for (int y = 0; y < GRID_HEIGHT; ++y) {
    const int g = y * GRID_WIDTH + UNDERLAY_FIRST_PIXEL;
    std::copy_n(result.grids.spriteLayer.begin() + g, UNDERLAY_END_PIXEL - UNDERLAY_FIRST_PIXEL,
                state.spriteLayerPixels.begin() + g);
  }
}

SpriteColours coloursOf(const ConverterState& state) {
  return {state.spriteMulticolour0, state.spriteMulticolour1, state.spriteColours};
}

}  // namespace

WorkingPicture workingPictureOf(const ConverterState& state) {
  WorkingPicture work;
  work.pixels = state.workPixels;
  work.y = state.workY;
  work.u = state.workU;
  work.v = state.workV;
  work.palette = state.palette;
  return work;
}

Settings settingsOf(const ConverterState& state) {
  Settings settings;
  settings.ditherMode = state.ditherMode;
  settings.perceptualPreDither = state.perceptualPreDither != 0;
  settings.perceptualConversion = state.perceptualConversion != 0;
  settings.manualMode = state.manualMode != 0;
  settings.palette = state.palette;
  if (settings.manualMode) {
    settings.colours.multicolour0 = state.ui->colourSelection(reference::MULTICOLOUR0_LIST);
    settings.colours.multicolour1 = state.ui->colourSelection(reference::MULTICOLOUR1_LIST);
    for (int i = 0; i < 5; ++i) {
      settings.colours.sprite[i] = state.ui->colourSelection(reference::SPRITE_COLOUR_LIST0 + i);
    }
  }
  return settings;
}

void convertPicture(ConverterState& state, convert::Converter& converter,
                    std::vector<convert::PairResult>* pairResults) {
  if (state.imageLoaded == 0) return;
  const Settings settings = settingsOf(state);
  const auto work = std::make_unique<WorkingPicture>(workingPictureOf(state));
  const auto previous = std::make_unique<ResultGrids>(
      ResultGrids{state.resultPixels, state.spriteLayerPixels, state.bitmapLayerPixels});
  const auto result = std::make_unique<convert::ConversionResult>();
  WindowObserver observer(state);
  if (!converter.convert(*work, settings, *previous, *result, &observer)) return;
  takeConversion(state, settings, *result);
  if (pairResults != nullptr) *pairResults = result->pairs;
}

void takeConversion(ConverterState& state, const Settings& settings,
                    const convert::ConversionResult& result) {
  if (!settings.manualMode) {
    state.ui->setProgress(0);
    state.ui->selectColour(reference::MULTICOLOUR0_LIST, result.colours.multicolour0);
    state.ui->selectColour(reference::MULTICOLOUR1_LIST, result.colours.multicolour1);
  }
  takeResult(state, result);
  drawResultPreviews(state);
  state.conversionDone = 1;
}

void convertPicture(ConverterState& state, std::vector<convert::PairResult>* pairResults) {
  if (state.imageLoaded == 0) return;
  convert::Converter converter;
  convertPicture(state, converter, pairResults);
}

void chooseSpriteColours(ConverterState& state) {
  if (state.manualMode != 0) {
    for (int i = 0; i < 5; ++i) {
      const int selection = state.ui->colourSelection(reference::SPRITE_COLOUR_LIST0 + i);
      state.spriteColours[i] = selection >= 0 && selection < 16 ? selection : 0;
    }
    return;
  }
  const auto work = std::make_unique<WorkingPicture>(workingPictureOf(state));
  const bool perceptual = state.perceptualConversion != 0;
  for (int i = 0; i < 5; ++i) state.spriteColours[i] = convert::chooseSpriteColour(*work, perceptual, i);
  for (int i = 0; i < 5; ++i) {
    state.ui->selectColour(reference::SPRITE_COLOUR_LIST0 + i, state.spriteColours[i]);
  }
}

std::int32_t resultError(const ConverterState& state) {
  return convert::resultError(state.workPixels, state.resultPixels);
}

void drawResultPreviews(ConverterState& state) {
  convert::drawPreview(state.resultPixels, state.resultImage);
  state.ui->refreshImage(reference::RESULT_VIEW);
  convert::drawPreview(state.spriteLayerPixels, state.spriteLayerImage);
  state.ui->refreshImage(reference::SPRITE_LAYER_VIEW);
  convert::drawPreview(state.bitmapLayerPixels, state.bitmapLayerImage);
  state.ui->refreshImage(reference::BITMAP_LAYER_VIEW);
}

std::vector<std::uint8_t> buildPrgImage(ConverterState& state) {
  return c64::buildPrgImage(state.memoryImage, coloursOf(state), state.viewerBuffer);
}

std::vector<c64::SaveFailure> saveData(ConverterState& state, const c64::FileWriter& write) {
  return c64::saveData(state.fileName, state.memoryImage, coloursOf(state), state.viewerBuffer,
                       write);
}

std::vector<c64::SaveFailure> saveBitmap(ConverterState& state, const c64::FileWriter& write) {
  return c64::saveBitmap(state.fileName, state.resultImage, write);
}

}  // namespace zavru::onstate
