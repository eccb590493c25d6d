#pragma once
// The 6502 viewer carried in every .prg: an image of C64 memory $0800-$1FFF, assembled from
// viewer.asm at build time.
#include <cstddef>
#include <cstdint>
#include <span>

#include "viewer/viewer_labels.h"  // written by the build from viewer.asm

namespace zavru::viewer {

inline constexpr std::size_t TEMPLATE_SIZE = 6144;
inline constexpr std::uint16_t TEMPLATE_ADDRESS = 0x0800;
// The seven colour operands of the colour routine: COLOUR_PATCH_ADDRESS + STEP * k holds, in
// order, $D025, $D026 and $D027-$D02B ($1C01 + 5k).
inline constexpr std::uint16_t COLOUR_PATCH_ADDRESS = label::COLOUR_OPERAND_0;
inline constexpr int COLOUR_PATCH_STEP = label::COLOUR_OPERAND_1 - label::COLOUR_OPERAND_0;
inline constexpr int COLOUR_PATCH_COUNT = 7;

// Where the program's parts lie, as the assembler placed them (viewer.asm also asserts each
// place, so the layout cannot move by accident).
inline constexpr std::uint16_t SYS_ENTRY = label::SYS_ENTRY;  // 10 SYS 2062
// Where SYS 2062 leads: tells PAL from NTSC and from PAL-N (the Drean C64, whose lines are
// 65 cycles long) by the raster counter, then goes on to viewerInit or, not on PAL, prints
// NTSC_MESSAGE or DREAN_MESSAGE through the KERNAL and returns to BASIC. Its code and the
// messages end before PAL_CHECK_END.
inline constexpr std::uint16_t PAL_CHECK = label::PAL_CHECK;
inline constexpr std::uint16_t PAL_CHECK_END = label::PAL_CHECK_END;
inline constexpr const char* NTSC_MESSAGE = "THIS PICTURE NEEDS A PAL C64\r";
inline constexpr const char* DREAN_MESSAGE =
    "THIS PICTURE NEEDS A PAL C64\r(A DREAN PAL-N C64 CANNOT SHOW IT)\r";
inline constexpr std::uint16_t VIEWER_INIT = label::VIEWER_INIT;
inline constexpr std::uint16_t RELOCATE_TOP_BITMAP = label::RELOCATE_TOP_BITMAP;
inline constexpr std::uint16_t RASTER_IRQ_FIRST = label::RASTER_IRQ_FIRST;
inline constexpr std::uint16_t RASTER_IRQ_SECOND = label::RASTER_IRQ_SECOND;
inline constexpr std::uint16_t DISPLAY_FRAME = label::DISPLAY_FRAME;
inline constexpr std::uint16_t SET_SPRITE_COLOURS = label::SET_SPRITE_COLOURS;
inline constexpr std::uint16_t REGISTER_SAVE_AREA = label::REGISTER_SAVE_AREA;

// The 6144 bytes of the viewer, colour operands at their defaults 9, 10, 0, 0, 8, 7, 15.
std::span<const std::uint8_t> viewerTemplate();

}  // namespace zavru::viewer
