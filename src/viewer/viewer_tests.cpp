#include "viewer/viewer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zavru::viewer {
namespace {

std::uint8_t byteAt(std::uint16_t address) {
  return viewerTemplate()[address - TEMPLATE_ADDRESS];
}

TEST(ViewerTemplate, CoversC64MemoryFrom0800To1FFF) {
  EXPECT_EQ(viewerTemplate().size(), TEMPLATE_SIZE);
  EXPECT_EQ(TEMPLATE_ADDRESS + TEMPLATE_SIZE, 0x2000u);
}

// The BASIC line and the bytes that RUN and the converter's colour patching rely on.
TEST(ViewerTemplate, HoldsTheBasicLineAndTheColourRoutine) {
  struct Fixed {
    std::uint16_t address;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Fixed> fixed = {
      // link $080C, line 10, SYS, "2062", end of line, end of program, JMP $0960 (the PAL
      // check, which goes on to viewerInit at $0811)
      {0x0800, {0x00, 0x0C, 0x08, 0x0A, 0x00, 0x9E, '2', '0', '6', '2', 0x00, 0x00, 0x00, 0x00,
                0x4C, 0x60, 0x09}},
      // LDA #colour / STA register, seven times, then RTS
      {0x1C00, {0xA9, 9, 0x8D, 0x25, 0xD0}},
      {0x1C05, {0xA9, 10, 0x8D, 0x26, 0xD0}},
      {0x1C0A, {0xA9, 0, 0x8D, 0x27, 0xD0}},
      {0x1C0F, {0xA9, 0, 0x8D, 0x28, 0xD0}},
      {0x1C14, {0xA9, 8, 0x8D, 0x29, 0xD0}},
      {0x1C19, {0xA9, 7, 0x8D, 0x2A, 0xD0}},
      {0x1C1E, {0xA9, 15, 0x8D, 0x2B, 0xD0}},
      {0x1C23, {0x60}},
      // registerSaveArea starts empty
      {REGISTER_SAVE_AREA, {0, 0, 0}},
  };
  for (const Fixed& f : fixed) {
    for (std::size_t i = 0; i < f.bytes.size(); ++i) {
      EXPECT_EQ(byteAt(static_cast<std::uint16_t>(f.address + i)), f.bytes[i])
          << "at $" << std::hex << f.address + i;
    }
  }
  for (int k = 0; k < COLOUR_PATCH_COUNT; ++k) {
    EXPECT_EQ(byteAt(static_cast<std::uint16_t>(COLOUR_PATCH_ADDRESS + COLOUR_PATCH_STEP * k - 1)),
              0xA9)
        << "patch point " << k << " is not the operand of LDA #";
  }
}

// Code lies only in the BASIC line with viewerInit, the routines at $08C0-$0958, the PAL check
// with its messages, displayFrame and the colour routine; every other byte is 0.
TEST(ViewerTemplate, IsZeroOutsideItsCode) {
  struct Range {
    std::uint16_t first;
    std::uint16_t last;
  };
  const Range code[] = {{0x0801, 0x08A1}, {0x08C0, 0x0958}, {0x0960, 0x0A10}, {0x112D, 0x16E2}, {0x1C00, 0x1C23}};
  for (std::uint32_t address = 0x0800; address < 0x2000; ++address) {
    bool inCode = false;
    for (const Range& r : code) inCode = inCode || (address >= r.first && address <= r.last);
    if (!inCode) {
      ASSERT_EQ(byteAt(static_cast<std::uint16_t>(address)), 0) << "at $" << std::hex << address;
    }
  }
}

}  // namespace
}  // namespace zavru::viewer
