#include "app/window/artwork.h"

#include "platform/decode.h"

namespace zavru::embedded {
extern const unsigned char banner_png[];
extern const std::size_t banner_png_size;
extern const unsigned char icon_bmp[];
extern const std::size_t icon_bmp_size;
}  // namespace zavru::embedded

namespace zavru {

std::span<const std::uint8_t> bannerPng() {
  return {embedded::banner_png, embedded::banner_png_size};
}

std::span<const std::uint8_t> iconBmp() { return {embedded::icon_bmp, embedded::icon_bmp_size}; }

platform::Picture decodeBanner() {
  platform::Picture banner;
  const auto png = bannerPng();
  if (!platform::decodePictureMemory(png.data(), png.size(), banner) ||
      banner.width() != BANNER_WIDTH || banner.height() != BANNER_HEIGHT) {
    return platform::Picture(BANNER_WIDTH, BANNER_HEIGHT);
  }
  return banner;
}

}  // namespace zavru
