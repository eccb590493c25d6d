#pragma once
// The engine's only way to the window: the progress bar, the seven colour lists and the
// refresh of an image view. The window implements it over its widgets; the command-line
// converter and the tests use HeadlessUi, which keeps the same state without a display.
#include <array>
#include <cstdint>

namespace zavru {

// Control and menu item numbers of the main window.
namespace control {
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
}  // namespace control

namespace menu {
inline constexpr int OPEN_IMAGE = 0;
inline constexpr int SAVE_DATA = 1;
inline constexpr int SAVE_BITMAP = 2;
inline constexpr int QUIT = 3;
inline constexpr int CREDITS = 5;
}  // namespace menu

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

// The window's behaviour without a window.
class HeadlessUi : public ConverterUi {
 public:
  void setProgress(int value) override {
    progress = value;
    ++progressUpdates;
  }
  int colourSelection(int listControl) const override {
    return selections[listControl - control::MULTICOLOUR0_LIST];
  }
  void selectColour(int listControl, int index) override {
    selections[listControl - control::MULTICOLOUR0_LIST] = index;
  }
  void refreshImage(int viewControl) override { ++refreshes[viewControl]; }

  int progress = 0;
  int progressUpdates = 0;
  std::array<int, 7> selections{};  // lists 12-18
  std::array<int, 23> refreshes{};  // per control number
};

}  // namespace zavru
