#pragma once
// The 6502 viewer carried in every .prg: an image of C64 memory $0800-$1FFF.
#include <cstddef>
#include <cstdint>
#include <span>

namespace zavru::viewer {

inline constexpr std::size_t TEMPLATE_SIZE = 6144;
inline constexpr std::uint16_t TEMPLATE_ADDRESS = 0x0800;
// The seven colour operands of the colour routine: $1C01 + 5k holds, in order, $D025, $D026
// and $D027-$D02B.
inline constexpr std::uint16_t COLOUR_PATCH_ADDRESS = 0x1C01;
inline constexpr int COLOUR_PATCH_STEP = 5;

std::span<const std::uint8_t> viewerTemplate();

}  // namespace zavru::viewer
