#include "platform/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zavru::platform {
namespace {

// Reads a PNG back with libpng, as RGB bytes.
bool decodeRgb(const std::vector<std::uint8_t>& file, int& width, int& height,
               std::vector<std::uint8_t>& rgb) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
  image.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(image));
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

TEST(PngWriter, PicturesOfEverySizeComeBackPixelForPixel) {
  for (const auto& [w, h] : {std::pair{272, 160}, std::pair{1, 1}, std::pair{3, 5}}) {
    Picture picture(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) picture.plotPixel(x, y, x * 2654435761u + y * 40503u);
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    ASSERT_TRUE(decodeRgb(encodePng24(picture), width, height, rgb)) << w << "x" << h;
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, h);
    EXPECT_EQ(rgb, std::vector<std::uint8_t>(picture.rgbData(), picture.rgbData() + picture.rgbSize()));
  }
}

TEST(PngWriter, SavesTheEncodedBytesAndRefusesAnEmptyPicture) {
  char name[] = "/tmp/zavru-png-XXXXXX";
  ASSERT_NE(::mkdtemp(name), nullptr);
  const std::filesystem::path dir(name);
  const Picture picture(4, 2);

  ASSERT_TRUE(savePng24(picture, (dir / "a.png").string()).ok);
  std::ifstream in(dir / "a.png", std::ios::binary);
  EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}), encodePng24(picture));

  const WriteResult empty = savePng24(Picture(), (dir / "b.png").string());
  EXPECT_FALSE(empty.ok);
  EXPECT_FALSE(empty.reason.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "b.png"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zavru::platform
