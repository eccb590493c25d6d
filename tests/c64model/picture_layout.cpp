#include "picture_layout.h"

#include <algorithm>
#include <random>

#include "viewer/viewer.h"

namespace zavru::c64model {
namespace {

// The screen that shows pixel line l of a cell row, top part (bank 0) and bottom part (bank 1).
constexpr std::array<int, 8> TOP_SCREENS = {0x2400, 0x2800, 0x2C00, 0x3C00,
                                            0x3800, 0x3000, 0x3400, 0x2000};
constexpr std::array<int, 8> BOTTOM_SCREENS = {0x6000, 0x6800, 0x6C00, 0x7C00,
                                               0x7800, 0x7000, 0x7400, 0x6400};

// The sprite data counter on picture line p: from 5 in steps of 3 every two lines, modulo 64,
// until the fetch stops at 63 after line 123; then from 0 again.
int dataCounter(int p) { return p < 124 ? (5 + 3 * (p / 2)) % 64 : 3 * ((p - 124) / 2); }

// The 64-byte block sprite s shows on picture line p. Line 40 takes its sprite data from the
// top part: the bank changes during that line, after the sprite fetch.
int spriteBlock(int s, int p) {
  const int line = p % 8;
  if (p <= 40) return (line % 2 == 0 ? 0x2000 : 0x2140) + 0x400 * s;
  return s < 4 ? 0x6000 + 0x400 * line + 0x40 * s : 0x6380 + 0x400 * line;
}

}  // namespace

int bitmapAddress(int column, int row, int line) {
  const int base = row < 5 ? 0x0000 : 0x4000;
  return base + 320 * (row + 2) + 8 * (column + 3) + line;
}

int screenAddress(int column, int row, int line) {
  const int screen = row < 5 ? TOP_SCREENS[line] : BOTTOM_SCREENS[line];
  return screen + 40 * (row + 2) + column + 3;
}

int spriteByteAddress(int sprite, int pictureLine, int byte) {
  return spriteBlock(sprite, pictureLine) + (dataCounter(pictureLine) + byte) % 64;
}

void fillSyntheticPicture(MemoryImage& memory, std::uint32_t seed) {
  memory.fill(0);
  std::mt19937 random(seed);
  auto next = [&] { return static_cast<std::uint8_t>(random() >> 24); };
  for (int p = 0; p < PICTURE_HEIGHT; ++p) {
    for (int column = 0; column < PICTURE_WIDTH / 8; ++column) {
      memory[bitmapAddress(column, p / 8, p % 8)] = next();
      memory[screenAddress(column, p / 8, p % 8)] = next();
    }
    for (int s = 0; s < 5; ++s) {
      for (int b = 0; b < 3; ++b) memory[spriteByteAddress(s, p, b)] = next();
    }
  }
  // Frame bytes: light grey in text columns 37-39 of every picture line's screen, and in
  // columns 0-2 of the first picture line, which is a regular badline.
  for (int line = 0; line < 8; ++line) {
    for (int tr = 2; tr <= 21; ++tr) {
      const int screen = tr <= 6 ? TOP_SCREENS[line] : BOTTOM_SCREENS[line];
      for (int i = 0; i < 3; ++i) memory[screen + 40 * tr + 37 + i] = 0xFF;
    }
  }
  for (int i = 0; i < 3; ++i) memory[TOP_SCREENS[0] + 80 + i] = 0xFF;
  // Sprite pointers: the VIC-II fetches them one line ahead, so the screen that shows pixel
  // line l points at the blocks of line l + 1. Line 0 of the top part takes its pointers from
  // the screen of line 7.
  for (int l = 0; l < 8; ++l) {
    const int nextLine = (l + 1) % 8;
    for (int s = 0; s < 5; ++s) {
      memory[TOP_SCREENS[l] + 0x3F8 + s] =
          static_cast<std::uint8_t>(spriteBlock(s, nextLine) / 64);
      memory[BOTTOM_SCREENS[l] + 0x3F8 + s] =
          static_cast<std::uint8_t>((spriteBlock(s, 48 + nextLine) - 0x4000) / 64);
    }
  }
}

std::vector<std::uint8_t> expectedPicture(const MemoryImage& memory,
                                          const SpriteColours& colours) {
  std::vector<std::uint8_t> picture(PICTURE_WIDTH * PICTURE_HEIGHT);
  for (int p = 0; p < PICTURE_HEIGHT; ++p) {
    const int row = p / 8, line = p % 8;
    for (int x = 0; x < PICTURE_WIDTH; ++x) {
      const int column = x / 8;
      const std::uint8_t screen = memory[screenAddress(column, row, line)];
      const bool ink = (memory[bitmapAddress(column, row, line)] >> (7 - x % 8)) & 1;
      int colour = ink ? screen >> 4 : screen & 0x0F;
      if (!ink && column >= 2 && column <= 31) {
        const int s = (column - 2) / 6;
        const int inSprite = (column - 2) % 6;
        const std::uint8_t data = memory[spriteByteAddress(s, p, inSprite / 2)];
        const int pairIndex = (inSprite % 2) * 2 + (x % 8) / 4;  // 0-3 from bits 7-6 down
        const int pair = (data >> (6 - 2 * pairIndex)) & 3;
        if (pair == 1) colour = colours[0];
        if (pair == 3) colour = colours[1];
        if (pair == 2) colour = colours[2 + s];
      }
      picture[p * PICTURE_WIDTH + x] = static_cast<std::uint8_t>(colour);
    }
  }
  return picture;
}

std::vector<std::uint8_t> programFile(const MemoryImage& memory, const SpriteColours& colours) {
  std::vector<std::uint8_t> file = {0x00, 0x08};
  const auto viewerImage = viewer::viewerTemplate();
  std::vector<std::uint8_t> patched(viewerImage.begin(), viewerImage.end());
  for (int k = 0; k < 7; ++k) {
    patched[viewer::COLOUR_PATCH_ADDRESS + viewer::COLOUR_PATCH_STEP * k -
            viewer::TEMPLATE_ADDRESS] = colours[k];
  }
  file.insert(file.end(), patched.begin(), patched.end());
  auto append = [&](int first, int length) {
    file.insert(file.end(), memory.begin() + first, memory.begin() + first + length);
  };
  append(0x2000, 8192);
  file.insert(file.end(), 2240, 0);
  append(0x48C0, 4800);
  file.insert(file.end(), 1152, 0);
  append(0x6000, 8192);
  append(0x0280, 1600);
  return file;
}

std::vector<TimedWrite> displayFrameTimetable() {
  std::vector<TimedWrite> t = {
      {65, 17, 0xD017, 0x00}, {65, 23, 0xD001, 0x41}, {65, 27, 0xD003, 0x41},
      {65, 31, 0xD005, 0x41}, {65, 35, 0xD007, 0x41}, {65, 39, 0xD009, 0x41},
      {67, 18, 0xD001, 0xC0}, {67, 22, 0xD003, 0xC0}, {67, 26, 0xD005, 0xC0},
      {67, 30, 0xD007, 0xC0}, {67, 34, 0xD009, 0xC0}, {67, 53, 0xD017, 0xFF},
      {68, 15, 0xD017, 0x00}, {68, 20, 0xD017, 0xFF}, {68, 38, 0xDD00, 0xD3},
      {68, 44, 0xD018, 0x80}, {68, 50, 0xD011, 0x3D}, {69, 6, 0xD018, 0x90},
      {69, 12, 0xD020, 0x0F},
  };
  // Per pixel line: $D018 and $D011 of the top and of the bottom part.
  struct Group {
    std::uint8_t topScreen, topControl, bottomScreen, bottomControl;
  };
  constexpr std::array<Group, 8> groups = {{{0x90, 0xB5, 0x80, 0xA5},
                                            {0xA6, 0xA6, 0xA6, 0xA6},
                                            {0xB7, 0xB7, 0xB7, 0xB7},
                                            {0xF0, 0xB0, 0xF0, 0xB0},
                                            {0xE1, 0xA1, 0xE1, 0xA1},
                                            {0xC0, 0xB2, 0xC0, 0xB2},
                                            {0xD0, 0xB3, 0xD0, 0xB3},
                                            {0x80, 0xA4, 0x90, 0xB4}}};
  for (int p = 1; p < PICTURE_HEIGHT; ++p) {
    const int raster = FIRST_PICTURE_RASTER + p;
    const int row = p / 8, line = p % 8;
    const Group& g = groups[line];
    if (p == 40) {  // the bank switch instead of a screen switch
      t.push_back({raster, 10, 0xDD00, 0xD2});
      t.push_back({raster, 14, 0xD011, 0xA5});
      continue;
    }
    std::uint8_t screen = row < 5 ? g.topScreen : g.bottomScreen;
    if (row == 4 && line == 6) screen = 0xD2;  // X holds $D2 for the bank switch
    t.push_back({raster, 10, 0xD018, screen});
    t.push_back({raster, 14, 0xD011, row < 5 ? g.topControl : g.bottomControl});
  }
  const std::vector<TimedWrite> closing = {
      {229, 10, 0xD020, 0x00}, {229, 16, 0xD011, 0x7C}, {229, 37, 0xDD00, 0x02},
      {229, 43, 0xD016, 0xC8}, {229, 49, 0xD018, 0x48}, {229, 55, 0xD017, 0x00},
      {230, 19, 0xD011, 0x7D},
  };
  t.insert(t.end(), closing.begin(), closing.end());
  return t;
}

}  // namespace zavru::c64model
