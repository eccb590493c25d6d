#pragma once
// Everything the window's controls and menus decide about a result, as one value: the window
// keeps it (WindowState::settings), every control and menu writes its own field, and every
// request to the conversion worker carries a copy. A new setting is a new field here (or of
// Settings), written by its control, read by the stage it is for; the worker tells by
// comparing settings whether a step must be done again (picture_pipeline.cpp).
#include <array>
#include <cstdint>

#include "core/settings.h"
#include "placement/placement.h"
#include "platform/placed_picture.h"

namespace zavru::live {

struct WindowSettings {
  // Pre-dither mode and metric, "Perceptual conversion", "Manual Mode", the palette and, in
  // manual mode, the seven colours as the lists 12-18 show them.
  Settings conversion;
  // The Picture menu: placement (fit, aspect), colour management and the adjustments. The
  // offsets belong to the open picture: they start again with every picture and only a drag
  // moves them, so the worker keeps its own and these show the ones it reported last.
  platform::PictureSettings picture;
  // When the user last picked each colour list's item (12-18), counted in requests posted
  // before it: a conversion posted later than the pick overrides it with its chosen colours,
  // as on one thread it would have ended before the user picked again (see resolveColours).
  std::array<std::uint64_t, 7> colourPicked{};

  bool operator==(const WindowSettings&) const = default;
};

}  // namespace zavru::live
