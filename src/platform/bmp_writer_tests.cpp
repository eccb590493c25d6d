#include "platform/bmp_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace zavru::platform {
namespace {

std::uint32_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8);
}
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return le16(b, at) | (le16(b, at + 2) << 16);
}

// A distinct drawing colour for every pixel, so a swapped component or row shows.
std::uint32_t colourAt(int x, int y) {
  return static_cast<std::uint32_t>((x * 7 + 1) & 0xFF) |
         (static_cast<std::uint32_t>((y * 13 + 2) & 0xFF) << 8) |
         (static_cast<std::uint32_t>((x + y * 3 + 3) & 0xFF) << 16);
}

Picture patterned(int width, int height) {
  Picture picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.plotPixel(x, y, colourAt(x, y));
  return picture;
}

struct SizeCase {
  int width;
  int height;
  std::uint32_t rowBytes;
};

// Names the case in test listings.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class BmpLayout : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BmpLayout, HeaderFieldsAndPixelsBottomRowFirst) {
  const SizeCase c = GetParam();
  const std::vector<std::uint8_t> bmp = encodeBmp24(patterned(c.width, c.height));
  const std::uint32_t imageSize = c.rowBytes * c.height;

  ASSERT_EQ(bmp.size(), 54 + imageSize);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(le32(bmp, 2), 54 + imageSize);  // file size
  EXPECT_EQ(le32(bmp, 6), 0u);              // reserved
  EXPECT_EQ(le32(bmp, 10), 54u);            // pixel data offset
  EXPECT_EQ(le32(bmp, 14), 40u);            // information header size
  EXPECT_EQ(le32(bmp, 18), static_cast<std::uint32_t>(c.width));
  EXPECT_EQ(le32(bmp, 22), static_cast<std::uint32_t>(c.height));  // positive
  EXPECT_EQ(le16(bmp, 26), 1u);                                    // planes
  EXPECT_EQ(le16(bmp, 28), 24u);                                   // bits per pixel
  EXPECT_EQ(le32(bmp, 30), 0u);                                    // no compression
  EXPECT_EQ(le32(bmp, 34), imageSize);
  for (std::size_t field = 38; field < 54; field += 4) EXPECT_EQ(le32(bmp, field), 0u) << field;

  for (int row = 0; row < c.height; ++row) {
    const int y = c.height - 1 - row;
    const std::size_t start = 54 + static_cast<std::size_t>(row) * c.rowBytes;
    for (int x = 0; x < c.width; ++x) {
      const std::uint32_t colour = colourAt(x, y);
      const std::size_t at = start + x * 3;
      ASSERT_EQ(bmp[at], (colour >> 16) & 0xFF) << x << "," << y;  // blue
      ASSERT_EQ(bmp[at + 1], (colour >> 8) & 0xFF) << x << "," << y;
      ASSERT_EQ(bmp[at + 2], colour & 0xFF) << x << "," << y;  // red
    }
    for (std::size_t pad = start + c.width * 3; pad < start + c.rowBytes; ++pad) {
      ASSERT_EQ(bmp[pad], 0) << "padding of row " << row;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, BmpLayout,
                         ::testing::Values(SizeCase{272, 160, 816}, SizeCase{1, 1, 4},
                                           SizeCase{2, 3, 8}, SizeCase{3, 2, 12},
                                           SizeCase{5, 2, 16}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

TEST(BmpFile, TheConvertedPictureSizeGivesTheFileLength) {
  // The converted picture's BMP is 130 614 bytes; saveBmp24 writes exactly the encoded bytes.
  char name[] = "/tmp/zavru-bmp-XXXXXX";
  ASSERT_NE(::mkdtemp(name), nullptr);
  const std::filesystem::path path = std::filesystem::path(name) / "result.bmp";
  const Picture picture = patterned(272, 160);

  ASSERT_TRUE(saveBmp24(picture, path.string()).ok);

  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> written(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(written.size(), 130614u);
  EXPECT_EQ(written, encodeBmp24(picture));
  std::filesystem::remove_all(name);
}

}  // namespace
}  // namespace zavru::platform
