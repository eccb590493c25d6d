#pragma once
// The pre-dither modes by name: what the command line's -d takes, what the window and the page
// show, and which of the dither combo box's four items a newer mode stands beside. One table,
// so that every front end names and parses the modes alike.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/grid.h"

namespace zavru {

struct DitherModeName {
  DitherMode mode;
  std::string_view option;   // -d / --dither
  std::string_view display;  // in menus and status lines
  // The combo box item (Untouched, No Dither, Ordered or Custom Dispersion) shown while this
  // mode is chosen: the mode itself for those four.
  DitherMode comboItem;
};

inline constexpr std::array<DitherModeName, 6> DITHER_MODE_NAMES = {{
    {DitherMode::Untouched, "untouched", "Untouched", DitherMode::Untouched},
    {DitherMode::NoDither, "none", "No Dither", DitherMode::NoDither},
    {DitherMode::Ordered, "ordered", "Ordered", DitherMode::Ordered},
    {DitherMode::CustomDispersion, "dispersion", "Custom Dispersion",
     DitherMode::CustomDispersion},
    {DitherMode::ErrorDiffusion, "diffusion", "Error Diffusion", DitherMode::CustomDispersion},
    {DitherMode::BalancedOrdered, "ordered-balanced", "Balanced Ordered", DitherMode::Ordered},
}};

// The entry of a mode; a value outside the enumeration gets the default's (Ordered).
constexpr const DitherModeName& ditherModeName(DitherMode mode) {
  for (const DitherModeName& name : DITHER_MODE_NAMES) {
    if (name.mode == mode) return name;
  }
  return DITHER_MODE_NAMES[static_cast<int>(DitherMode::Ordered)];
}

// The mode whose option name is text, if any.
constexpr std::optional<DitherMode> parseDitherMode(std::string_view text) {
  for (const DitherModeName& name : DITHER_MODE_NAMES) {
    if (name.option == text) return name.mode;
  }
  return std::nullopt;
}

// A whole number 0-100 (per cent): the share of its error a pixel passes on in Error Diffusion.
inline constexpr std::int32_t MIN_DIFFUSION_STRENGTH = 0;
inline constexpr std::int32_t MAX_DIFFUSION_STRENGTH = 100;
inline constexpr std::int32_t DEFAULT_DIFFUSION_STRENGTH = 75;

}  // namespace zavru
