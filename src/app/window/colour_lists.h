#pragma once
// The seven sprite colour lists keep their one-digit items; each item also shows a swatch of
// its C64 colour and names the colour in its tooltip.
#include <array>

namespace zavru {

class MainWindow;

// The names of the sixteen C64 colours, by palette index.
inline constexpr std::array<const char*, 16> C64_COLOUR_NAMES = {
    "Black",  "White", "Red",       "Cyan",      "Purple", "Green",       "Blue",       "Yellow",
    "Orange", "Brown", "Light Red", "Dark Grey", "Grey",   "Light Green", "Light Blue", "Light Grey"};

// Gives the items of lists 12-18 their swatches (in the palette's colours) and tooltips.
void decorateColourLists(MainWindow& window);

}  // namespace zavru
