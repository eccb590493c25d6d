#pragma once
// Control and menu item numbers of the main window: the keys by which the window's commands
// are dispatched and by which the code names the controls.
namespace zavru {

namespace control {
inline constexpr int PROGRESS_BAR = 0;
inline constexpr int BANNER_VIEW = 3;
inline constexpr int CANVAS_VIEW = 4;
inline constexpr int RESULT_VIEW = 6;
inline constexpr int SPRITE_LAYER_VIEW = 9;
inline constexpr int BITMAP_LAYER_VIEW = 10;
inline constexpr int PROCESS_BUTTON = 11;
inline constexpr int MULTICOLOUR0_LIST = 12;    // $D025
inline constexpr int MULTICOLOUR1_LIST = 13;    // $D026
inline constexpr int SPRITE_COLOUR_LIST0 = 14;  // $D027; lists 14-18 are sprites 0-4
inline constexpr int LAST_COLOUR_LIST = 18;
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

}  // namespace zavru
