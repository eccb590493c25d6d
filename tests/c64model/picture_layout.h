#pragma once
// The picture's C64 memory layout and the viewer's timetable, written out from their rules
// as the converter's contract states them, for checking what the modelled C64 does:
//  - where each bitmap byte, screen byte and sprite byte of a picture pixel lies;
//  - what the C64 shows at each pixel, by the precedence ink > sprite > paper;
//  - a memory image as a conversion leaves it, filled with pseudo-random picture bytes;
//  - the .prg file by its layout;
//  - every register write of the frame routine with its raster line and cycle.
#include <array>
#include <cstdint>
#include <vector>

namespace zavru::c64model {

inline constexpr int PICTURE_WIDTH = 272;
inline constexpr int PICTURE_HEIGHT = 160;
inline constexpr int FIRST_PICTURE_RASTER = 69;
inline constexpr std::uint8_t LIGHT_GREY = 15;

using MemoryImage = std::array<std::uint8_t, 65536>;
// $D025, $D026, $D027-$D02B: the order of the viewer's colour patch points.
using SpriteColours = std::array<std::uint8_t, 7>;

int bitmapAddress(int column, int row, int line);
int screenAddress(int column, int row, int line);
// Byte b (0-2) of sprite s on picture line p.
int spriteByteAddress(int sprite, int pictureLine, int byte);

// Clears the memory image and fills it as a conversion would: every picture byte from a
// pseudo-random sequence, then the frame bytes and the sprite pointers.
void fillSyntheticPicture(MemoryImage& memory, std::uint32_t seed);

// The 272 x 160 palette indices that the picture in the memory image shows.
std::vector<std::uint8_t> expectedPicture(const MemoryImage& memory, const SpriteColours& colours);

// The .prg: load address $0800, the viewer with the colours patched in, the picture data.
std::vector<std::uint8_t> programFile(const MemoryImage& memory, const SpriteColours& colours);

struct TimedWrite {
  int line;
  int cycle;
  std::uint16_t address;
  std::uint8_t value;
  bool operator==(const TimedWrite&) const = default;
};

// Every write of the frame routine, in order.
std::vector<TimedWrite> displayFrameTimetable();

}  // namespace zavru::c64model
