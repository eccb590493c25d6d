#pragma once
// The converter's state written down as one object, as the algorithm describes it: settings,
// flags, constant tables, the pixel grids, the cell buffers, the image of C64 memory and the
// six pictures, with a stand-in for the window's progress bar, colour lists and views. The
// step-by-step reference conversion (oracle.h) works on it, and tests run the engine over it
// (on_state.h) to compare the two byte for byte.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/grid.h"
#include "core/picture.h"
#include "core/settings.h"
#include "platform/picture.h"

namespace zavru {

// The window's control numbers by which the state's window stand-in is reached.
namespace reference {
inline constexpr int PROGRESS_BAR = 0;
inline constexpr int BANNER_VIEW = 3;
inline constexpr int CANVAS_VIEW = 4;
inline constexpr int RESULT_VIEW = 6;
inline constexpr int SPRITE_LAYER_VIEW = 9;
inline constexpr int BITMAP_LAYER_VIEW = 10;
inline constexpr int PROCESS_BUTTON = 11;
inline constexpr int MULTICOLOUR0_LIST = 12;  // $D025
inline constexpr int MULTICOLOUR1_LIST = 13;  // $D026
inline constexpr int SPRITE_COLOUR_LIST0 = 14;  // $D027; lists 14-18 are sprites 0-4
inline constexpr int MANUAL_MODE_CHECK = 19;
inline constexpr int DITHER_LIST = 20;
inline constexpr int PERCEPTUAL_PREDITHER_CHECK = 21;
inline constexpr int PERCEPTUAL_CONVERSION_CHECK = 22;
}  // namespace reference

// The window as the state reaches it.
class ConverterUi {
 public:
  virtual ~ConverterUi() = default;
  // Progress bar (control 0), range 0-136.
  virtual void setProgress(int value) = 0;
  // Selected item index (= palette index) of colour list 12-18.
  virtual int colourSelection(int listControl) const = 0;
  virtual void selectColour(int listControl, int index) = 0;
  // Shows the image view's picture again after it was drawn into (controls 4, 6, 9, 10).
  virtual void refreshImage(int viewControl) = 0;
};

// The window's behaviour without a window: it keeps what a conversion shows.
class HeadlessUi : public ConverterUi {
 public:
  void setProgress(int value) override {
    progress = value;
    ++progressUpdates;
  }
  int colourSelection(int listControl) const override {
    return selections[listControl - reference::MULTICOLOUR0_LIST];
  }
  void selectColour(int listControl, int index) override {
    selections[listControl - reference::MULTICOLOUR0_LIST] = index;
  }
  void refreshImage(int viewControl) override { ++refreshes[viewControl]; }

  int progress = 0;
  int progressUpdates = 0;
  std::array<int, 7> selections{};  // lists 12-18
  std::array<int, 23> refreshes{};  // per control number
};

struct ConverterState {
  // Scalar fields.
  std::int32_t imageLoaded = 0;     // a picture has been opened; only ever goes 0 -> 1
  std::int32_t conversionDone = 0;  // "Process" has completed once; only ever goes 0 -> 1
  DitherMode ditherMode = DitherMode::Ordered;
  std::string fileName;  // the path the latest file dialog returned; empty when cancelled
  std::int32_t spriteMulticolour0 = 0;  // $D025
  std::int32_t spriteMulticolour1 = 0;  // $D026
  std::int32_t currentSpriteColour = 0;
  std::array<std::int32_t, 5> spriteColours{};  // $D027-$D02B
  std::int32_t manualMode = 0;
  std::int32_t perceptualPreDither = 1;
  std::int32_t perceptualConversion = 0;
  // The colours matched and shown.
  PaletteChoice palette = PaletteChoice::Pepto;

  // Tables.
  std::array<std::array<std::int32_t, 8>, 8> bayerMatrix{};  // [y mod 8][x mod 8]
  std::array<std::array<std::int32_t, 480>, 5> spriteAddressTables{};
  std::array<std::int32_t, 16> paletteRGB{};
  std::array<std::int32_t, 16> paletteR{};
  std::array<std::int32_t, 16> paletteG{};
  std::array<std::int32_t, 16> paletteB{};
  std::array<std::int16_t, 16> paletteY{};
  std::array<std::int16_t, 16> paletteU{};
  std::array<std::int16_t, 16> paletteV{};

  // Grids.
  PackedGrid sourcePixels{};
  PackedGrid workPixels{};
  PackedGrid resultPixels{};
  CellBuffer cellPixels{};
  CellPlane cellY{};
  CellPlane cellU{};
  CellPlane cellV{};
  CellBuffer cellResult{};
  CellBuffer cellBitmapLayer{};
  CellBuffer cellSpriteLayer{};
  PackedGrid spriteLayerPixels{};
  PackedGrid bitmapLayerPixels{};
  PackedGrid diffusionR{};
  PackedGrid diffusionG{};
  PackedGrid diffusionB{};
  PlaneGrid workY{};
  PlaneGrid workU{};
  PlaneGrid workV{};
  std::array<std::uint8_t, 65536> memoryImage{};  // indexed by C64 address
  std::array<std::uint8_t, 8192> viewerBuffer{};  // patched copy of the viewer; 6144 bytes used

  // Pictures 0-5.
  Picture bannerImage;
  Picture canvas;
  Picture resultImage;
  Picture spriteLayerImage;
  Picture bitmapLayerImage;
  Picture pictureImage;

  // The window stand-in. Never null once start-up has run.
  ConverterUi* ui = nullptr;
};

// Start-up steps 2-7: decodes the banner, fills the constant tables, sets the initial settings
// and creates pictures 1-5 black. The state is heap-allocated (it holds about 1.7 MB of grids)
// and zero-filled by its construction. ui must outlive the state.
std::unique_ptr<ConverterState> createConverterState(ConverterUi& ui);

}  // namespace zavru
